#pragma once

#include "app/ControlTable.h"
#include "app/WidgetServices.h"

#include <QWidget>

#include <array>
#include <functional>

class QLineEdit;

// The tool's only window, built from the control table. Each control's event
// runs the handler the table names; the handlers are bound from outside.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();

    WidgetServices& services() { return services_; }

    void bind(Handler handler, std::function<void()> run);

signals:
    // Emitted once, when the user closes the window and before it goes.
    void aboutToClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* createControl(const ControlRow& row);
    void connectHandler(const ControlRow& row, QWidget* widget);
    void run(Handler handler);
    QLineEdit* searchBox() const;

    WidgetServices services_;
    std::array<std::function<void()>, kHandlerCount> handlers_;
    bool closing_ = false;
};
