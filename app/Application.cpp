/*
 * Wires the window's events to the modules that handle them. Clicks and edits run from the window
 * into the lookup, the save guard and the ticket printer, and closing the window closes the
 * register that start() opened.
 */
#include "app/Application.h"

Application::Application(PrintService& printer, const Clock& clock)
    : register_(store_, fileSystem_),
      lookup_(store_, window_.services()),
      saveGuard_(window_.services()),
      ticketPrinter_(window_.services(), printer, clock)
{
    window_.bind(Handler::Lookup, [this] { lookup_.findById(); });
    window_.bind(Handler::EnableSave, [this] { saveGuard_.enable(); });
    window_.bind(Handler::RefuseSave, [this] { saveGuard_.refuse(); });
    window_.bind(Handler::PrintTicket, [this] { ticketPrinter_.printTicket(); });
    QObject::connect(&window_, &MainWindow::aboutToClose, [this] { register_.close(); });
}

void Application::start()
{
    // The register is ready before the user can act on the window.
    register_.openOrCreate();
    window_.show();
}
