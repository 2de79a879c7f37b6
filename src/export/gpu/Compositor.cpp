#include "export/gpu/Compositor.h"

#include "export/gpu/Gl.h"
#include "render/shapes/DevicePixels.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

namespace knt::gpu {

namespace {

const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec2 aPos;
uniform mat3 uMatrix;
uniform vec2 uTarget;
uniform vec4 uUv;
out vec2 vUv;
void main() {
    vec3 p = uMatrix * vec3(aPos, 1.0);
    gl_Position = vec4(p.x / uTarget.x * 2.0 - 1.0, p.y / uTarget.y * 2.0 - 1.0, 0.0, 1.0);
    vUv = mix(uUv.xy, uUv.zw, aPos);
}
)";

// Premultiplied picture times an opacity.
const char* const textureSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform float uAlpha;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * uAlpha; }
)";

// A premultiplied colour, optionally shaped by a picture's alpha (shadows and glows).
const char* const colorSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform int uUseMask;
out vec4 oColor;
void main() { oColor = uUseMask != 0 ? uColor * texture(uTex, vUv).a : uColor; }
)";

// One direction of a separable Gaussian.
const char* const blurSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uStep;
uniform float uSigma;
uniform int uRadius;
out vec4 oColor;
void main() {
    vec4 sum = texture(uTex, vUv);
    float weights = 1.0;
    for (int i = 1; i <= uRadius; ++i) {
        float w = exp(-0.5 * float(i * i) / (uSigma * uSigma));
        sum += w * (texture(uTex, vUv + uStep * float(i)) + texture(uTex, vUv - uStep * float(i)));
        weights += 2.0 * w;
    }
    oColor = sum / weights;
}
)";

GLuint compile(GLenum type, const char* source, std::string* why)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        if (why)
            *why = std::string("shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

struct Program {
    GLuint id = 0;
    GLint matrix = -1, target = -1, uv = -1, tex = -1, alpha = -1, color = -1, useMask = -1, step = -1, sigma = -1,
          radius = -1;

    bool build(const char* fragment, std::string* why)
    {
        GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, why);
        GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, why) : 0;
        if (!fs) {
            if (vs)
                glDeleteShader(vs);
            return false;
        }
        id = glCreateProgram();
        glAttachShader(id, vs);
        glAttachShader(id, fs);
        glLinkProgram(id);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            if (why)
                *why = "shader program does not link";
            return false;
        }
        matrix = glGetUniformLocation(id, "uMatrix");
        target = glGetUniformLocation(id, "uTarget");
        uv = glGetUniformLocation(id, "uUv");
        tex = glGetUniformLocation(id, "uTex");
        alpha = glGetUniformLocation(id, "uAlpha");
        color = glGetUniformLocation(id, "uColor");
        useMask = glGetUniformLocation(id, "uUseMask");
        step = glGetUniformLocation(id, "uStep");
        sigma = glGetUniformLocation(id, "uSigma");
        radius = glGetUniformLocation(id, "uRadius");
        return true;
    }
};

// An offscreen colour buffer with its texture.
struct Surface {
    GLuint fbo = 0;
    GLuint tex = 0;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    bool inUse = false;
    std::uint64_t lastFrame = 0;
};

struct CachedTexture {
    GLuint tex = 0;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

} // namespace

struct Compositor::Impl {
    Program texture, color, blur;
    GLuint vao = 0, vbo = 0;
    std::deque<Surface> surfaces; // a deque keeps pointers to its surfaces valid as it grows
    std::unordered_map<qint64, CachedTexture> textures;
    // Textures no picture uses any more, kept for new pictures of the same size (refilling a
    // texture is much cheaper than making one).
    std::vector<CachedTexture> spareTextures;
    std::uint64_t frame = 0;
    bool failed = false;

    ~Impl()
    {
        for (auto& s : surfaces) {
            glDeleteFramebuffers(1, &s.fbo);
            glDeleteTextures(1, &s.tex);
        }
        for (auto& [key, t] : textures)
            glDeleteTextures(1, &t.tex);
        for (auto& t : spareTextures)
            glDeleteTextures(1, &t.tex);
        if (vbo)
            glDeleteBuffers(1, &vbo);
        if (vao)
            glDeleteVertexArrays(1, &vao);
        for (GLuint p : {texture.id, color.id, blur.id})
            if (p)
                glDeleteProgram(p);
    }

    Surface* acquire(int width, int height, GLenum format)
    {
        for (auto& s : surfaces) {
            if (!s.inUse && s.width == width && s.height == height && s.format == format) {
                s.inUse = true;
                s.lastFrame = frame;
                return &s;
            }
        }
        Surface s;
        s.width = width;
        s.height = height;
        s.format = format;
        glGenTextures(1, &s.tex);
        glBindTexture(GL_TEXTURE_2D, s.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA,
                     format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
        setSampling(GL_LINEAR);
        glGenFramebuffers(1, &s.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.tex, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &s.fbo);
            glDeleteTextures(1, &s.tex);
            failed = true;
            return nullptr;
        }
        s.inUse = true;
        s.lastFrame = frame;
        surfaces.push_back(s);
        return &surfaces.back();
    }

    void release(GLuint fbo)
    {
        for (auto& s : surfaces)
            if (s.fbo == fbo)
                s.inUse = false;
    }

    static void setSampling(GLint filter)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    struct Target {
        GLuint fbo = 0;
        int width = 0;
        int height = 0;
    };

    void bind(const Target& t)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glViewport(0, 0, t.width, t.height);
    }

    static Target targetOf(const Surface& s) { return {s.fbo, s.width, s.height}; }

    // Draws the unit square mapped by unitToTarget with a program whose other uniforms are set.
    void drawQuad(const Program& p, const Target& t, const QTransform& unitToTarget, QRectF uv = QRectF(0, 0, 1, 1))
    {
        const QTransform& m = unitToTarget;
        const float matrix[9] = {
            float(m.m11()), float(m.m12()), 0.f, float(m.m21()), float(m.m22()), 0.f, float(m.dx()), float(m.dy()), 1.f,
        };
        glUniformMatrix3fv(p.matrix, 1, GL_FALSE, matrix);
        glUniform2f(p.target, float(t.width), float(t.height));
        glUniform4f(p.uv, float(uv.left()), float(uv.top()), float(uv.right()), float(uv.bottom()));
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    static QTransform unitTo(const QRectF& r, const QTransform& m)
    {
        return QTransform(r.width(), 0, 0, r.height(), r.x(), r.y()) * m;
    }

    // Whether a texture of w × h texels lands on the target one texel per pixel, on whole pixels.
    static bool pixelAligned(const QTransform& m, int w, int h)
    {
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-4; };
        return m.type() <= QTransform::TxScale && std::abs(m.m11() - w) < 1e-4 && std::abs(m.m22() - h) < 1e-4 &&
            whole(m.dx()) && whole(m.dy());
    }

    // Draws a texture of w × h texels; pixel-aligned drawings sample without filtering (exact and
    // much cheaper on a software rasteriser), all others bilinearly.
    void drawTexture(GLuint tex, int w, int h, const Target& t, const QTransform& unitToTarget, float alpha)
    {
        glUseProgram(texture.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        const GLint filter = pixelAligned(unitToTarget, w, h) ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glUniform1i(texture.tex, 0);
        glUniform1f(texture.alpha, alpha);
        drawQuad(texture, t, unitToTarget);
    }

    static void premultiplied(const QColor& c, float alpha, float out[4])
    {
        const float a = float(c.alphaF()) * alpha;
        out[0] = float(c.redF()) * a;
        out[1] = float(c.greenF()) * a;
        out[2] = float(c.blueF()) * a;
        out[3] = a;
    }

    void drawColor(const QColor& c, float alpha, const Target& t, const QTransform& unitToTarget, GLuint mask = 0)
    {
        float rgba[4];
        premultiplied(c, alpha, rgba);
        glUseProgram(color.id);
        glUniform4fv(color.color, 1, rgba);
        glUniform1i(color.useMask, mask ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mask);
        if (mask)
            setSampling(GL_LINEAR);
        glUniform1i(color.tex, 0);
        drawQuad(color, t, unitToTarget);
    }

    GLuint textureFor(const QImage& source)
    {
        const qint64 key = source.cacheKey();
        if (auto it = textures.find(key); it != textures.end()) {
            it->second.lastFrame = frame;
            return it->second.tex;
        }
        QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
            ? source
            : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        GLuint tex = 0;
        auto spare = std::find_if(spareTextures.begin(), spareTextures.end(), [&](const CachedTexture& t) {
            return t.width == image.width() && t.height == image.height();
        });
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
        // Format_ARGB32_Premultiplied is B, G, R, A bytes in memory on little-endian machines.
        if (spare != spareTextures.end()) {
            tex = spare->tex;
            spareTextures.erase(spare);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            image.constBits());
        } else {
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, image.constBits());
            setSampling(GL_NEAREST);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        textures[key] = {tex, image.width(), image.height(), frame};
        return tex;
    }

    static double sigmaOf(const GpuShadow& s) { return std::max(0.0, s.blurRadius) / 2.0; }
    static double shadowPad(const GpuShadow& s) { return std::ceil(3.0 * sigmaOf(s)) + 2.0; }

    static bool isLayered(const GpuNode& n)
    {
        return n.shadow.isVisible() || n.isolate || (n.opacity < 1.0 && !n.children.empty());
    }

    // The node's picture bounds in target pixels (its children's shadows included, its own when
    // `ownShadow`).
    static QRectF bounds(const GpuNode& n, const QTransform& parentToTarget, bool ownShadow = true)
    {
        const QTransform m = n.transform * parentToTarget;
        QRectF r;
        if (n.fill.alpha() > 0 && !n.fillRect.isEmpty())
            r = r.united(m.mapRect(n.fillRect));
        if (!n.image.isNull() && !n.imageRect.isEmpty())
            r = r.united(m.mapRect(n.imageRect));
        for (const auto& c : n.children)
            r = r.united(bounds(c, m));
        if (ownShadow && n.shadow.isVisible() && !r.isEmpty()) {
            const double pad = shadowPad(n.shadow);
            r = r.united(r.translated(n.shadow.offset).adjusted(-pad, -pad, pad, pad));
        }
        return r;
    }

    void drawContent(const GpuNode& n, const QTransform& m, float alpha, const Target& t)
    {
        if (n.fill.alpha() > 0 && !n.fillRect.isEmpty()) {
            const QTransform q = unitTo(n.fillRect, m);
            if (n.fill.alpha() == 255 && alpha >= 1.f && q.type() <= QTransform::TxScale && q.dx() <= 0 &&
                q.dy() <= 0 && q.dx() + q.m11() >= t.width && q.dy() + q.m22() >= t.height) {
                // An opaque fill over the whole target replaces it: a clear is far cheaper.
                glClearColor(float(n.fill.redF()), float(n.fill.greenF()), float(n.fill.blueF()), 1.f);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                drawColor(n.fill, alpha, t, q);
            }
        }
        if (!n.image.isNull() && !n.imageRect.isEmpty())
            drawTexture(textureFor(n.image), n.image.width(), n.image.height(), t, unitTo(n.imageRect, m), alpha);
    }

    void drawNode(const GpuNode& n, const QTransform& parentToTarget, float alpha, const Target& t)
    {
        const float a = alpha * float(std::clamp(n.opacity, 0.0, 1.0));
        if (a <= 0.f || failed)
            return;
        const QTransform m = n.transform * parentToTarget;
        if (n.shadowOnly && !n.shadow.isVisible())
            return;
        if (!isLayered(n)) {
            drawContent(n, m, a, t);
            for (const auto& c : n.children)
                drawNode(c, m, a, t);
            return;
        }

        // Composite the node's whole picture into a layer aligned with the target's pixels.
        const QRectF picture = bounds(n, parentToTarget, false);
        const bool hasShadow = n.shadow.isVisible();
        const double pad = hasShadow ? shadowPad(n.shadow) : 0.0;
        const double reach = pad + std::max(std::abs(n.shadow.offset.x()), std::abs(n.shadow.offset.y()));
        const QRectF visible = QRectF(0, 0, t.width, t.height).adjusted(-reach, -reach, reach, reach);
        const QRect r = alignedPixels(picture.adjusted(-pad, -pad, pad, pad).intersected(visible));
        if (r.isEmpty())
            return;
        Surface* layerSurface = acquire(r.width(), r.height(), GL_RGBA8);
        if (!layerSurface)
            return;
        const Target layer = targetOf(*layerSurface);
        bind(layer);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const QTransform toLayer = m * QTransform::fromTranslate(-r.x(), -r.y());
        drawContent(n, toLayer, 1.f, layer);
        for (const auto& c : n.children)
            drawNode(c, toLayer, 1.f, layer);

        const QTransform layerToTarget = unitTo(QRectF(r), QTransform());
        GLuint shadowMask = 0;
        GLuint shadowFbo = 0;
        if (hasShadow) {
            shadowFbo = blurred(layer, layerSurface->tex, sigmaOf(n.shadow), &shadowMask);
        }
        bind(t);
        if (hasShadow && shadowMask)
            drawColor(n.shadow.color, a, t,
                      layerToTarget * QTransform::fromTranslate(n.shadow.offset.x(), n.shadow.offset.y()), shadowMask);
        if (!n.shadowOnly)
            drawTexture(layerSurface->tex, r.width(), r.height(), t, layerToTarget, a);
        if (shadowFbo)
            release(shadowFbo);
        release(layer.fbo);
    }

    // Blurs a layer into a pooled surface of the same size; returns that surface's framebuffer
    // (to release) and its texture in *tex.
    GLuint blurred(const Target& source, GLuint sourceTex, double sigma, GLuint* tex)
    {
        // Wide blurs run on a smaller copy; a Gaussian hides the resampling.
        int factor = 1;
        while (factor < 8 && sigma / factor > 6.0)
            factor *= 2;
        const int w = std::max(1, (source.width + factor - 1) / factor);
        const int h = std::max(1, (source.height + factor - 1) / factor);
        const double s = std::max(sigma / factor, 0.01);
        const QTransform full = unitTo(QRectF(0, 0, w, h), QTransform());

        Surface* a = acquire(w, h, GL_RGBA8);
        Surface* b = a ? acquire(w, h, GL_RGBA8) : nullptr;
        if (!a || !b) {
            if (a)
                release(a->fbo);
            return 0;
        }
        const Target ta = targetOf(*a), tb = targetOf(*b);
        const GLuint aTex = a->tex, bTex = b->tex;
        glDisable(GL_BLEND);
        auto pass = [&](const Target& to, GLuint from, float du, float dv) {
            bind(to);
            glUseProgram(blur.id);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, from);
            setSampling(GL_LINEAR);
            glUniform1i(blur.tex, 0);
            glUniform2f(blur.step, du, dv);
            glUniform1f(blur.sigma, float(s));
            glUniform1i(blur.radius, int(std::ceil(3.0 * s)));
            drawQuad(blur, to, full);
        };
        // Horizontal pass from the source (downsampled on the way), vertical pass back into a.
        pass(tb, sourceTex, 1.f / float(w), 0.f);
        pass(ta, bTex, 0.f, 1.f / float(h));
        glEnable(GL_BLEND);
        release(b->fbo);
        *tex = aTex;
        return ta.fbo;
    }
};

Compositor::Compositor() : d(std::make_unique<Impl>())
{ }
Compositor::~Compositor() = default;

std::unique_ptr<Compositor> Compositor::create(std::string* why)
{
    std::unique_ptr<Compositor> c(new Compositor);
    Impl& d = *c->d;
    if (!d.texture.build(textureSource, why) || !d.color.build(colorSource, why) || !d.blur.build(blurSource, why))
        return nullptr;
    const float quad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &d.vao);
    glBindVertexArray(d.vao);
    glGenBuffers(1, &d.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        if (why)
            *why = "OpenGL set-up failed";
        return nullptr;
    }
    return c;
}

QImage Compositor::render(std::span<const GpuNode> subFrames, QSize size)
{
    if (size.isEmpty() || subFrames.empty())
        return {};
    Impl& d = *this->d;
    ++d.frame;
    d.failed = false;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    Surface* frameSurface = d.acquire(size.width(), size.height(), GL_RGBA8);
    if (!frameSurface)
        return {};
    const Impl::Target frame = Impl::targetOf(*frameSurface);
    const GLuint frameTex = frameSurface->tex;
    Surface* accumSurface = nullptr;
    if (subFrames.size() > 1) {
        accumSurface = d.acquire(size.width(), size.height(), GL_RGBA32F);
        if (!accumSurface) {
            d.release(frame.fbo);
            return {};
        }
        d.bind(Impl::targetOf(*accumSurface));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const Impl::Target accum = accumSurface ? Impl::targetOf(*accumSurface) : Impl::Target{};
    const GLuint accumTex = accumSurface ? accumSurface->tex : 0;
    const QTransform full = Impl::unitTo(QRectF(0, 0, size.width(), size.height()), QTransform());

    for (const GpuNode& root : subFrames) {
        d.bind(frame);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        d.drawNode(root, QTransform(), 1.f, frame);
        if (accumSurface) {
            // Equal shares in a float buffer: the mean of the sub-frames without 8-bit drift.
            d.bind(accum);
            glBlendFunc(GL_ONE, GL_ONE);
            d.drawTexture(frameTex, size.width(), size.height(), accum, full, 1.f / float(subFrames.size()));
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    if (accumSurface) {
        d.bind(frame);
        glDisable(GL_BLEND);
        d.drawTexture(accumTex, size.width(), size.height(), frame, full, 1.f);
        glEnable(GL_BLEND);
    }

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    d.bind(frame);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(out.bytesPerLine() / 4));
    glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const bool ok = glGetError() == GL_NO_ERROR && !d.failed;

    d.release(frame.fbo);
    if (accumSurface)
        d.release(accum.fbo);
    // Forget what this frame and the one before did not use.
    for (auto it = d.textures.begin(); it != d.textures.end();) {
        if (it->second.lastFrame + 1 < d.frame) {
            d.spareTextures.push_back(it->second);
            it = d.textures.erase(it);
        } else {
            ++it;
        }
    }
    // Spare textures beyond a few frames' worth are given back.
    while (d.spareTextures.size() > 64) {
        glDeleteTextures(1, &d.spareTextures.front().tex);
        d.spareTextures.erase(d.spareTextures.begin());
    }
    std::erase_if(d.surfaces, [&](Surface& s) {
        if (s.inUse || s.lastFrame + 1 >= d.frame)
            return false;
        glDeleteFramebuffers(1, &s.fbo);
        glDeleteTextures(1, &s.tex);
        return true;
    });
    return ok ? out : QImage();
}

std::size_t Compositor::cachedTextureCount() const
{
    return d->textures.size();
}

} // namespace knt::gpu
