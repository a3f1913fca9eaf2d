// A valuation library that lacks one of its six calls (the one named by OMIT_...), for the
// view's loading tests; it never has the optional seventh, ValuationMessage, so the build that
// omits that one is a library of the six calls alone. The calls it has record that they ran.
#include <cstdint>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" __attribute__((visibility("default"))) int StubLoadFiltersCalls;
int StubLoadFiltersCalls = 0;

#ifndef OMIT_ValuationVowel
STUB_EXPORT void ValuationVowel(const void*, const void*, void*) {}
#endif
#ifndef OMIT_LoadFilters
STUB_EXPORT void LoadFilters(const char16_t*) { ++StubLoadFiltersCalls; }
#endif
#ifndef OMIT_PrepareData
STUB_EXPORT void PrepareData(const void*, const void*, std::uint32_t, double*) {}
#endif
#ifndef OMIT_ShowForm
STUB_EXPORT void ShowForm() {}
#endif
#ifndef OMIT_FillDebugForm
STUB_EXPORT void FillDebugForm(const void*, const void*, void* const*, double, double) {}
#endif
#ifndef OMIT_MarkCommon
STUB_EXPORT std::int32_t MarkCommon(const void*) { return -1; }
#endif
