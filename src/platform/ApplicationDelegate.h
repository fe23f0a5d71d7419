#pragma once

#include <QObject>

// What the shared application tells its delegate: once before launch, once after
// launch, once before the process ends.
class ApplicationDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void awakeFromNib() {}
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillTerminate() {}
};
