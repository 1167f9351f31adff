#pragma once

#include "app/ControlTable.h"
#include "app/WindowServices.h"

#include <QWidget>

#include <array>
#include <functional>

// The tool's only window, built from the control table. Each control's event
// runs the handler the table names; the handlers are bound from outside.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();

    WindowServices& services() { return services_; }

    void bind(Handler handler, std::function<void()> run);

signals:
    // Emitted once, when the user closes the window and before it goes.
    void aboutToClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* createControl(const ControlSpec& row);
    void connectHandler(const ControlSpec& row, QWidget* widget);
    void run(Handler handler);

    WindowServices services_;
    std::array<std::function<void()>, kHandlerCount> handlers_;
    bool closing_ = false;
};
