#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace knt {

// Reads a canvas side from text as typed: the whole text one number in the C locale ("." decimal
// point, optional sign and exponent). Spaces, group separators, other characters, and values that
// are not finite give nullopt.
std::optional<double> parseCanvasSide(const QString& text);
// A side Create accepts: a number above 0 and no larger than the largest movie side.
bool isValidCanvasSide(const QString& text);

// The sheet that asks for a custom canvas size. It stores and creates nothing: it calls its
// handler once, with the two numbers on Create and with neither on Cancel; the caller closes it.
class CustomSizeSheet final : public QDialog {
    Q_OBJECT
public:
    using FinishHandler = std::function<void(std::optional<double> width, std::optional<double> height)>;

    explicit CustomSizeSheet(FinishHandler onFinish, QWidget* parent = nullptr);

    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QPushButton* createButton() const { return m_create; }

    void done(int result) override;

private:
    void updateCreate();
    void finish(bool create);

    FinishHandler m_onFinish;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QPushButton* m_create = nullptr;
    bool m_finished = false;
};

} // namespace knt
