#pragma once

#include <QIcon>
#include <QString>

// Images by name from the resource folder, and the desktop's icon for a path.
class Images {
public:
    // The image images/NAME.svg (or .png) of the resource folder; a null icon when there is
    // none, which callers treat as "no image". Loaded once per folder and name.
    static QIcon named(const QString &name);

    // The icon the desktop shows for the file or folder at path, 16 x 16. It is looked up
    // when first drawn, so building many menu rows does not query the icon theme for each.
    static QIcon iconForFile(const QString &path);

    static constexpr int iconSize = 16;
};
