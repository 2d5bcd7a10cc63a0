#pragma once
// Text for HTML files the program writes.
#include <QString>

// & < > and " as entities, so values cannot break the page.
QString HtmlEscape(const QString& text);
