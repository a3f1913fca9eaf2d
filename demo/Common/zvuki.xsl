<?xml version="1.0" encoding="UTF-8"?>
<!-- Shows a list of words with their sound links; used by XML pages of the course. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/words">
    <html>
      <head><link rel="stylesheet" href="../Common/main.css"/></head>
      <body class="lesson">
        <div class="content">
          <table class="words">
            <xsl:for-each select="word">
              <tr><td><a href="#_sb={@name}"><xsl:value-of select="@name"/></a></td><td><xsl:value-of select="@translation"/></td></tr>
            </xsl:for-each>
          </table>
        </div>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
