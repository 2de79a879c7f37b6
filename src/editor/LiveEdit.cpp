#include "editor/LiveEdit.h"

#include "editor/EditorState.h"

namespace knt {

LiveEdit::LiveEdit(EditorState& state, std::string name)
    : m_state(&state), m_before(state.activeScene()), m_name(std::move(name))
{ }

LiveEdit::~LiveEdit()
{
    cancel();
}

void LiveEdit::write(const std::function<void(TweenScene&)>& edit)
{
    if (m_open && m_state)
        m_state->liveWrite(edit);
}

void LiveEdit::commit()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_state)
        m_state->commit(m_name, m_before);
}

void LiveEdit::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_state)
        return;
    const Uuid id = m_before.id;
    m_state->liveWrite([&](TweenDocument& doc) {
        if (TweenScene* scene = doc.findScene(id))
            *scene = m_before;
    });
}

} // namespace knt
