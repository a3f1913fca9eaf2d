/*
 * Holds the one login form pointer, which stays null until start-up assigns one.
 */
#include "app/unitlogin.h"

TFormLogIn* FormLogIn = nullptr;
