#pragma once
#include <QString>

// The product identity texts, set once at start-up (SetProductIdentity) and read by the main
// window caption, the About window and the error report.
extern QString ProductTitle;
extern QString ProductVersion;
extern QString ProductCode;
extern QString ProductBuild;
extern const QString HelpFileName;

// Sets the four texts; ProductBuild becomes "(Build120721<b>)" when cfg.ini exists, where b is
// key b of section publish.
void SetProductIdentity();
