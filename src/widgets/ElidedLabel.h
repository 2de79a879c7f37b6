#pragma once

// One line of plain text that ends in "…" when it does not fit, with the whole text as its hover
// help. It takes the width its layout gives it and never widens the row it sits in.

#include <QLabel>

namespace knt {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The whole text; also the hover help.
    QString fullText() const { return m_full; }
    void setFullText(const QString& text);
    // The text as it shows at the present width.
    QString shownText() const { return text(); }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
};

} // namespace knt
