/*
 * Carries out one live gesture. A LiveEdit keeps a copy of the active scene when it is built,
 * forwards each write to a LiveEditTarget, and on commit hands that copy to the target as the undo
 * step's starting state. Over an EditContext it owns a ContextTarget adapter; over any other
 * target it only borrows it. When the target names a lifetime QObject, every call checks that
 * object first and does nothing once it is gone. The destructor cancels, so an uncommitted gesture
 * that wrote puts the kept scene back.
 */
#include "editor/LiveEdit.h"

#include "commands/EditContext.h"

#include <QObject>

namespace knt {

namespace {

// An edit context as a live edit's target: its document's active scene, its live write and commit.
// The editor's state is a QObject: an edit outliving it writes nothing.
class ContextTarget final : public LiveEditTarget {
public:
    explicit ContextTarget(EditContext& context) : m_context(context) { }

    const TweenScene& activeScene() const override
    {
        // The empty fallback keeps the returned reference valid when the document has no scenes.
        static const TweenScene none;
        const TweenDocument& doc = m_context.document();
        return doc.scenes.empty() ? none : doc.scenes[doc.clampedActiveIndex()];
    }
    void liveWriteScene(const std::function<void(TweenScene&)>& edit) override
    {
        m_context.liveWrite([&](TweenDocument& doc) { doc.modifyScene(edit); });
    }
    void commit(const std::string& actionName, const TweenScene& before) override
    {
        m_context.commit(actionName, before);
    }
    void restoreScene(const TweenScene& before) override
    {
        m_context.liveWrite([&](TweenDocument& doc) {
            // Restores by id rather than through the active scene, so a scene switch during the
            // gesture still gets its content back; a scene no longer in the document is left
            // alone.
            if (TweenScene* scene = doc.findScene(before.id))
                *scene = before;
        });
    }
    QObject* lifetime() const override { return dynamic_cast<QObject*>(&m_context); }

private:
    EditContext& m_context;
};

} // namespace

LiveEditTarget::~LiveEditTarget() = default;

void LiveEditTarget::restoreScene(const TweenScene& before)
{
    if (activeScene().id == before.id)
        liveWriteScene([&](TweenScene& scene) { scene = before; });
}

LiveEdit::LiveEdit(EditContext& context, std::string name)
    : m_contextTarget(std::make_unique<ContextTarget>(context))
    , m_target(m_contextTarget.get())
    , m_lifetime(m_target->lifetime())
    , m_guarded(!m_lifetime.isNull())
    , m_before(m_target->activeScene())
    , m_name(std::move(name))
{ }

LiveEdit::LiveEdit(LiveEditTarget& target, std::string name)
    : m_target(&target)
    , m_lifetime(target.lifetime())
    , m_guarded(!m_lifetime.isNull())
    , m_before(target.activeScene())
    , m_name(std::move(name))
{ }

LiveEdit::~LiveEdit()
{
    cancel();
}

LiveEditTarget* LiveEdit::target() const
{
    return m_guarded && m_lifetime.isNull() ? nullptr : m_target;
}

void LiveEdit::write(const std::function<void(TweenScene&)>& edit)
{
    if (!m_open)
        return;
    if (LiveEditTarget* t = target()) {
        m_wrote = true;
        t->liveWriteScene(edit);
    }
}

void LiveEdit::commit()
{
    if (!m_open)
        return;
    // Closed before the target is reached, so even a commit over a vanished target ends the
    // gesture and the destructor's cancel does nothing.
    m_open = false;
    if (LiveEditTarget* t = target())
        t->commit(m_name, m_before);
}

void LiveEdit::commit(const std::string& name)
{
    m_name = name;
    commit();
}

void LiveEdit::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_wrote)
        return;
    if (LiveEditTarget* t = target())
        t->restoreScene(m_before);
}

OpenLiveSceneEdit openLiveEdits(EditContext& context)
{
    return [&context](const std::string& name) -> std::unique_ptr<LiveSceneEdit> {
        return std::make_unique<LiveEdit>(context, name);
    };
}

} // namespace knt
