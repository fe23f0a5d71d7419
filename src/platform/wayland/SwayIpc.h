#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// One request to sway over its IPC socket ($SWAYSOCK) and its answer, waited for:
// the messages are small and sway answers at once.
class SwayIpc {
public:
    enum class Message : uint32_t {
        RunCommand = 0,
        GetWorkspaces = 1,
        Subscribe = 2,
        GetOutputs = 3,
        GetTree = 4,
        GetConfig = 9,
    };
    // Events carry their type with the high bit set.
    static constexpr uint32_t eventBit = 0x80000000u;
    static constexpr uint32_t workspaceEvent = eventBit | 0;
    static constexpr uint32_t bindingEvent = eventBit | 5;
    static constexpr int headerSize = 14;

    // The session's sway socket; empty outside sway.
    static QString socketPath();
    static bool isAvailable() { return !socketPath().isEmpty(); }

    // sway's answer, or nothing when it gave none in time.
    static std::optional<QJsonDocument> ask(Message type, const QByteArray &payload = {});
    // Runs sway commands; the first failure's error, empty when every one succeeded.
    static QString run(const QString &commands);

    // The framing of one message: magic, payload length, type, payload.
    static QByteArray frame(uint32_t type, const QByteArray &payload);
    // Takes the first whole message off buffer: its type and payload.
    static std::optional<std::pair<uint32_t, QByteArray>> takeMessage(QByteArray &buffer);

    // The window that has the focus in a tree from GetTree, empty when none does.
    static QJsonObject focusedWindow(const QJsonObject &tree);
};
