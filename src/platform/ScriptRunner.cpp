#include "platform/ScriptRunner.h"

#include "platform/ResourceFolder.h"

#include <QFile>

ScriptRunner::ScriptRunner() : ScriptRunner(ResourceFolder::path()) {}

ScriptRunner::ScriptRunner(QString resourceFolder, ScriptHost host)
    : folder_(std::move(resourceFolder)), host_(host) {}

std::optional<QString> ScriptRunner::load(const QString &name) const {
    const QString path = ResourceFolder::scriptPathIn(folder_, name);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromLatin1(file.readAll());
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
    return host_.run(fill(*text, replacements));
}

ScriptResult ScriptRunner::runWithValues(const QString &name, const Replacements &values) const {
    Replacements escaped;
    escaped.reserve(values.size());
    for (const auto &[placeholder, value] : values)
        escaped.append({placeholder, ScriptHost::escapeForDoubleQuotes(value)});
    return run(name, escaped);
}
