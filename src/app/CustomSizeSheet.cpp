/*
 * Reads the two canvas sides typed into a modal sheet and hands them to a handler when the sheet
 * ends. The constructor builds the Width and Height fields and the Cancel and Create buttons, and
 * every text change runs updateCreate, which enables Create only while both fields pass
 * isValidCanvasSide. Cancel, Create and a rejected done all go through finish, whose m_finished
 * flag lets the handler run at most once. finish only reports; closing the dialog is left to done
 * or the caller.
 */
#include "app/CustomSizeSheet.h"

#include "export/core/ExportTypes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>

namespace knt {

std::optional<double> parseCanvasSide(const QString& text)
{
    std::string s = text.toStdString();
    if (s.empty())
        return std::nullopt;
    std::size_t start = 0;
    if (s[0] == '+') // from_chars takes a minus sign only
        start = 1;
    // Rejects a bare "+", and a second sign after a stripped plus: "+" leaves start at the end,
    // and "++5" or "+-5" have a sign at index 1, while "-5" keeps start 0 and passes.
    if (start == s.size() || s[start] == '+' || (s[start] == '-' && start == 1))
        return std::nullopt;
    // Only digits, one sign, ".", and an exponent: from_chars would also read "inf" and "nan".
    for (char c : s.substr(start)) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    double value = 0;
    const char* begin = s.data() + start;
    const char* end = s.data() + s.size();
    // from_chars must consume the whole text: "1e" or "1-2" stop early and leave ptr short of end,
    // and "1e999" fails with an out-of-range error before isfinite is reached.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isValidCanvasSide(const QString& text)
{
    const std::optional<double> side = parseCanvasSide(text);
    // "0", "-5" and anything above kMaxOutputSide fail here even though they parse.
    return side && *side > 0 && *side <= exporter::kMaxOutputSide;
}

CustomSizeSheet::CustomSizeSheet(FinishHandler onFinish, QWidget* parent)
    : QDialog(parent), m_onFinish(std::move(onFinish))
{
    setWindowTitle(QStringLiteral("Custom Canvas Size"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(360);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("Custom Canvas Size"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    root->addWidget(heading);

    // Fills the member pointer passed by reference (m_width or m_height) and returns a
    // caption-over-field column, with the caption dimmed to the placeholder colour at 85% size.
    auto column = [this](const QString& caption, QLineEdit*& field) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        auto* label = new QLabel(caption, this);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        label->setPalette(p);
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        label->setFont(f);
        field = new QLineEdit(this);
        field->setFixedWidth(100);
        field->setAccessibleName(caption);
        box->addWidget(label);
        box->addWidget(field);
        return box;
    };
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    fields->addLayout(column(QStringLiteral("Width"), m_width));
    auto* times = new QLabel(QStringLiteral("\u00D7"), this);
    times->setContentsMargins(0, 16, 0, 0);
    fields->addWidget(times);
    fields->addLayout(column(QStringLiteral("Height"), m_height));
    fields->addStretch();
    root->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Cancel is kept from becoming the default while it has focus, so Return reaches Create, which
    // is the default button.
    cancel->setAutoDefault(false);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    m_create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    root->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_create, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_width, &QLineEdit::textChanged, this, &CustomSizeSheet::updateCreate);
    connect(m_height, &QLineEdit::textChanged, this, &CustomSizeSheet::updateCreate);
    // Both fields start empty, so Create starts disabled.
    updateCreate();
    m_width->setFocus();
}

void CustomSizeSheet::updateCreate()
{
    m_create->setEnabled(isValidCanvasSide(m_width->text()) && isValidCanvasSide(m_height->text()));
}

void CustomSizeSheet::finish(bool create)
{
    if (m_finished)
        return;
    if (create && !m_create->isEnabled())
        return; // Return with invalid sizes does nothing
    m_finished = true;
    std::optional<double> width;
    std::optional<double> height;
    if (create) {
        width = parseCanvasSide(m_width->text().remove(QLatin1Char(',')));
        height = parseCanvasSide(m_height->text().remove(QLatin1Char(',')));
    }
    if (m_onFinish)
        m_onFinish(width, height);
}

// An accepted result, or a second call after finish has run, goes straight to the base class and
// never calls the handler again.
void CustomSizeSheet::done(int result)
{
    // Escape and the window's close button end the sheet as Cancel does.
    if (!m_finished && result == QDialog::Rejected)
        finish(false);
    // The dialog itself closes only here; finish does not close it.
    QDialog::done(result);
}

} // namespace knt
