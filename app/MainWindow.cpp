#include "app/MainWindow.h"

#include "platform/FontFaces.h"
#include "platform/TextCodec.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral(u"窗口"));
    setWindowTitle(QStringLiteral(u"准考证打印"));
    setFixedSize(kWindowSize);
    setFont(fontfaces::windowFont());
    // The message box and print dialog are windows of their own; they take the font too.
    setAttribute(Qt::WA_WindowPropagation);
    move(kWindowPosition);
    services_.attach(Control::窗口, this);

    for (const ControlSpec& row : controlTable()) {
        QWidget* widget = createControl(row);
        services_.attach(row.id, widget);
        if (!widget)
            continue;
        widget->setObjectName(QString::fromUtf16(row.name));
        widget->setGeometry(row.geometry);
        widget->setEnabled(row.enabledAtStart);
        connectHandler(row, widget);
    }

    // Enter in the search box asks the same as the search button, through it.
    auto* searchBox = static_cast<QLineEdit*>(services_.widget(Control::编辑框1));
    auto* searchButton = static_cast<QPushButton*>(services_.widget(Control::按钮1));
    connect(searchBox, &QLineEdit::returnPressed, searchButton, &QPushButton::click);
}

QWidget* MainWindow::createControl(const ControlSpec& row)
{
    QWidget* parent = services_.widget(row.parent);
    const QString caption = textcodec::fromText(row.caption);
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
    case ControlKind::EditBox:
        return new QLineEdit(caption, parent);
    case ControlKind::GroupBox:
        return new QGroupBox(caption, parent);
    case ControlKind::Window:
    case ControlKind::Printer:
        // The printer is only the target of a print job; it has no widget.
        return nullptr;
    }
    return nullptr;
}

void MainWindow::connectHandler(const ControlSpec& row, QWidget* widget)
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
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        emit aboutToClose();
    }
    event->accept();
}
