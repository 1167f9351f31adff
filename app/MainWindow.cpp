#include "app/MainWindow.h"

#include "printing/FontFaces.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

MainWindow::MainWindow()
{
    setObjectName(QString::fromUtf16(kWindowObjectName));
    setWindowTitle(QStringLiteral(u"准考证打印"));
    setFixedSize(kWindowSize);
    setFont(fontfaces::windowFont());
    // The message box and print dialog are windows of their own; they take the font too.
    setAttribute(Qt::WA_WindowPropagation);
    move(kWindowPosition);
    services_.attach(Control::Window, this);

    for (const ControlRow& row : controlTable()) {
        QWidget* widget = createControl(row);
        services_.attach(row.id, widget);
        if (!widget)
            continue;
        widget->setObjectName(QString::fromUtf16(row.objectName));
        widget->setGeometry(row.geometry);
        widget->setEnabled(row.enabledAtStart);
        connectHandler(row, widget);
    }

    // Enter in the search box asks the same as the search button, through it.
    auto* searchButton = static_cast<QPushButton*>(services_.widget(Control::SearchButton));
    connect(searchBox(), &QLineEdit::returnPressed, searchButton, &QPushButton::click);
    // An ID typed straight away goes into the search box.
    searchBox()->setFocus();
}

QWidget* MainWindow::createControl(const ControlRow& row)
{
    QWidget* parent = services_.widget(row.parent);
    const QString caption = QString::fromUtf16(row.caption);
    switch (row.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::EditBox: {
        auto* edit = new QLineEdit(caption, parent);
        // A value wider than its box can still be read whole.
        connect(edit, &QLineEdit::textChanged, edit, &QLineEdit::setToolTip);
        return edit;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(caption, parent);
    case ControlKind::TopLevel:
    case ControlKind::PrinterComponent:
        // The printer is only the target of a print job; it has no widget.
        return nullptr;
    }
    return nullptr;
}

void MainWindow::connectHandler(const ControlRow& row, QWidget* widget)
{
    if (row.handler == Handler::None)
        return;
    const Handler handler = row.handler;
    if (auto* button = qobject_cast<QPushButton*>(widget))
        connect(button, &QPushButton::clicked, this, [this, handler] { run(handler); });
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        connect(edit, &QLineEdit::textChanged, this, [this, handler] { run(handler); });
}

void MainWindow::bind(Handler handler, std::function<void()> run)
{
    handlers_[static_cast<size_t>(handler)] = std::move(run);
}

void MainWindow::run(Handler handler)
{
    if (const auto& handle = handlers_[static_cast<size_t>(handler)])
        handle();
    if (handler == Handler::Lookup) {
        // The next ID typed replaces this one.
        searchBox()->setFocus();
        searchBox()->selectAll();
    }
}

QLineEdit* MainWindow::searchBox() const
{
    return static_cast<QLineEdit*>(services_.widget(Control::SearchBox));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        emit aboutToClose();
    }
    event->accept();
}
