/*
 * Holds the product identity texts read elsewhere and fills them at start-up, taking the build
 * text from ReadProductBuild.
 */
#include "data/Product.h"

#include "data/Configer.h"

QString ProductTitle;
QString ProductVersion;
QString ProductCode;
QString ProductBuild;
const QString HelpFileName = QStringLiteral("corvane.chm");

void SetProductIdentity() {
    ProductTitle = QStringLiteral("澄屿空调客服管理系统");
    ProductVersion = QStringLiteral("单机版 1.51.120721");
    ProductCode = QStringLiteral("CORVANESA");
    ProductBuild = ReadProductBuild();
}
