#pragma once

#include <QString>

// The folder that holds the shipped scripts and images: share/vesk beside the
// executable's bin/, the same in a build tree and in an installed prefix.
class ResourceFolder {
public:
    // The folder's absolute, cleaned path (it need not exist).
    static QString path();

    // Path of scripts/NAME.scpt, or empty when there is no such file.
    static QString scriptPath(const QString &name);

    // Path of images/NAME.svg, else images/NAME.png, or empty when neither exists.
    static QString imagePath(const QString &name);

    // Points path() elsewhere (tests with fixture folders); an empty path restores the default.
    static void setPathForTesting(const QString &folder);

    // scriptPath() and imagePath() against an explicit folder.
    static QString scriptPathIn(const QString &folder, const QString &name);
    static QString imagePathIn(const QString &folder, const QString &name);
};
