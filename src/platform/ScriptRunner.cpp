#include "platform/ScriptRunner.h"

#include "platform/ResourceFolder.h"
#include "platform/WindowSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The prelude's parts: what any script shares, then how the front window is
// reached ("x11" serves Xwayland windows too, "wayland" native ones, "wayland kwin"
// native ones on KWin; "sway-raise" or "kwin-raise" after either), asked of the
// session for the window in front as the script starts.
const char *const kPreludeParts[] = {"common", nullptr};

std::optional<QString> readLatin1(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromLatin1(file.readAll());
}

// The helpers the scripts call (the clipboard keeper) sit in libexec/vesk beside the
// resource folder, installed or in a build tree. They go last on the script's PATH: a
// program of the user's own by the same name is not replaced.
QString helperPathLine(const QString &resourceFolder) {
    const QString helpers = QDir::cleanPath(resourceFolder + QLatin1String("/../../libexec/vesk"));
    if (!QFileInfo(helpers).isDir())
        return QString();
    return QStringLiteral("PATH=\"${PATH:+$PATH:}%1\"\n")
        .arg(ScriptHost::escapeForDoubleQuotes(helpers));
}

} // namespace

ScriptRunner::ScriptRunner() : ScriptRunner(ResourceFolder::path()) {}

ScriptRunner::ScriptRunner(QString resourceFolder, ScriptHost host)
    : folder_(std::move(resourceFolder)), host_(host) {}

std::optional<QString> ScriptRunner::load(const QString &name) const {
    const QString path = ResourceFolder::scriptPathIn(folder_, name);
    if (path.isEmpty())
        return std::nullopt;
    return readLatin1(path);
}

QString ScriptRunner::prelude() const {
    QString text;
    for (const char *part : kPreludeParts) {
        const QStringList names = part ? QStringList{QString::fromLatin1(part)}
                                       : WindowSystem::instance().scriptPreludePart().split(
                                             QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            if (const std::optional<QString> helpers =
                    readLatin1(folder_ + QLatin1String("/scripts/prelude/") + name + ".sh"))
                text += *helpers + QLatin1Char('\n');
        }
    }
    return text;
}

QString ScriptRunner::fill(QString text, const Replacements &replacements) {
    for (const auto &[placeholder, value] : replacements) {
        if (!placeholder.isEmpty())
            text.replace(placeholder, value, Qt::CaseInsensitive);
    }
    return text;
}

ScriptResult ScriptRunner::run(const QString &name, const Replacements &replacements) const {
    const std::optional<QString> text = load(name);
    if (!text) {
        ScriptResult missing;
        missing.failed = true;
        missing.error.kind = ScriptError::Kind::MissingScript;
        missing.error.detail = name;
        return missing;
    }
    // The values go into the script alone: the prelude holds no placeholders.
    return host_.run(helperPathLine(folder_) + prelude() + fill(*text, replacements));
}

ScriptResult ScriptRunner::runWithValues(const QString &name, const Replacements &values) const {
    Replacements escaped;
    escaped.reserve(values.size());
    for (const auto &[placeholder, value] : values)
        escaped.append({placeholder, ScriptHost::escapeForDoubleQuotes(value)});
    return run(name, escaped);
}
