#pragma once

// Bodies of the image, cursor and video layer kinds. Each draws one evaluated layer in its box
// (0, 0)-(width, height), scene units; the caller has set the transform and opacity.
//
// Image and video pictures are stretched over the whole box, keyed (black key or manual crop) and
// shown only inside the visible rectangle (mediaVisibleViewRect: the manual crop's part of the box,
// else the whole box) with rounded corners of cornerRadius, with the media stroke around that
// rectangle. The canvas and both exports draw them the same way, so the movie matches the canvas.

#include "model/Layer.h"
#include "render/BodyContext.h"
#include "render/media/BlackKey.h"
#include "render/media/VideoFrameView.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QObject;
class QPainter;

namespace knt::media {

// How a layer keys its picture: the black key and insets of the layer; the manual crop when the crop
// mode is manual; the corner radius (picture pixels) is cornerRadius only with the black key on and
// no manual crop, else 0.
KeySettings layerKeySettings(const Layer& layer);

// The source time a video layer shows at scene time t (its clip's mapping, never below 0).
double videoSourceTime(const Layer& layer, double sceneTime);

// Where video frames come from: the canvas's background decoding (CanvasVideoFrames) or an export
// thread's own decoders (ExportVideoFrames). Returns the frame of the layer's video at the source
// time, already keyed with layerKeySettings; null when there is none (yet).
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    virtual QImage frameFor(const Layer& layer, double sourceTime) = 0;
};

// Image layer: nothing without image data. On the canvas (context.exporting false) the keyed
// picture is baked in the background (KeyedImageBaker) and the last finished picture shows until
// then; an export bakes on its own thread.
void paintImageBody(QPainter& painter, const Layer& layer, const BodyContext& context);

// Cursor layer: the wait variant as the spinner (wall-clock time on the canvas, scene time in a
// movie); any other variant as its picture, fitted into the box keeping its aspect ratio, centred.
void paintCursorBody(QPainter& painter, const Layer& layer, const BodyContext& context);

// Video layer with its frame (keyed as layerKeySettings says; null draws no picture). On the canvas a
// reference that names no local regular file draws the missing-video placeholder instead; in a movie
// (context.exporting) a missing file or a null frame draws nothing, stroke included.
void paintVideoBody(QPainter& painter, const Layer& layer, const QImage& keyedFrame, const BodyContext& context);
// The same, asking `frames` (may be null) for the frame at videoSourceTime(layer, context.time).
void paintVideoBody(QPainter& painter, const Layer& layer, VideoFrameSource* frames, const BodyContext& context);

// Background baking of keyed images for the canvas (main thread). One slot per layer id keeps the
// last finished picture, which shows until a newer bake for that layer finishes; a bake overtaken by
// a newer one for the same layer is never shown.
class KeyedImageBaker {
public:
    static KeyedImageBaker& shared();

    // The picture to show now for the layer; starts a bake when the bytes or settings changed.
    QImage imageFor(const std::string& layerId, const ImageBytes& bytes, const KeySettings& settings);
    // Called on the main thread whenever a bake finishes and its picture becomes the one to show.
    void setOnReady(std::function<void()> callback);
    // The same for every view that shows baked pictures (each canvas repaints when one arrives);
    // the listener goes with `receiver`.
    void addReadyListener(QObject* receiver, std::function<void()> callback);
    // Waits until no bake is running (tests, shutdown).
    void waitForBakes();

    static constexpr std::size_t kMaxSlots = 256;

private:
    KeyedImageBaker();
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Canvas video frames (main thread): one VideoFrameView per video layer id, decoding in the
// background. A frame shows as soon as it arrives; setOnChange tells the canvas to repaint.
class CanvasVideoFrames : public VideoFrameSource {
public:
    QImage frameFor(const Layer& layer, double sourceTime) override;
    void setOnChange(std::function<void()> callback);
    // Drops the views of layers not asked for since the last call (call once per painted frame or
    // when the scene changes).
    void dropUnused();

private:
    struct Entry {
        std::unique_ptr<VideoFrameView> view;
        bool used = false;
    };
    std::unordered_map<std::string, Entry> m_views;
    std::function<void()> m_onChange;
};

// Export video frames for one export thread: its own decoder per file (bounded, least recently used
// first out), frames decoded on the calling thread within `tolerance` seconds and keyed as the
// canvas keys them. Not thread-safe: one per thread.
class ExportVideoFrames : public VideoFrameSource {
public:
    explicit ExportVideoFrames(double tolerance = 1.0 / 240.0);
    ~ExportVideoFrames() override;
    QImage frameFor(const Layer& layer, double sourceTime) override;
    // Decoders opened so far (tests).
    int openedDecoders() const { return m_opened; }

    static constexpr std::size_t kMaxDecoders = 8;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    double m_tolerance;
    int m_opened = 0;
};

} // namespace knt::media
