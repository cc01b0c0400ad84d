#pragma once

#include <QString>
#include <functional>

// The one place where Lunaveil hands an address to the user's browser. Tests replace the handler to see the
// addresses instead of opening them.
namespace LinkOpener {

// Opens `address` with the desktop's default handler (or the replaced handler). The outcome is not reported.
void open(const QString& address);

// Replaces the handler; an empty function restores the desktop's default.
void setHandler(std::function<void(const QString&)> handler);

} // namespace LinkOpener
