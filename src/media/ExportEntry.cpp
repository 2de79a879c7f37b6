/*
 * Builds an export's proposal and plan without any window: the target's encoding to and from
 * preferences, the proposed movie name, the sheet's initial state and the job spec handed to the
 * engine. makeExportSheetState reads the last choices through ExportTarget::parse, and
 * storeExportChoices writes them back through rawValue, so the two encodings must stay in step.
 * planExportJob picks the scene or scenes, resolves music and video-clip files through
 * resolveLinkedFile, and places each clip's sound on the movie's time line.
 */
#include "media/ExportEntry.h"

#include "export/core/ExportPlan.h"
#include "model/PreferenceStore.h"
#include "render/media/FileBookmark.h"
#include "render/media/VideoFrameView.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace knt {

std::string ExportTarget::rawValue() const
{
    // currentScene leaves the switch, so it and any kind the switch does not name return
    // "current".
    switch (kind) {
    case Kind::specificScene:
        return "scene:" + std::to_string(index);
    case Kind::allScenes:
        return "all";
    case Kind::currentScene:
        break;
    }
    return "current";
}

// The parse is strict: after the prefix, the remaining text must be a whole non-negative number
// below sceneCount. For example, "scene:2" with 3 scenes gives scene 2, but "scene:2x",
// "scene:-1", "scene:" and "scene:3" all fall back to the current scene.
ExportTarget ExportTarget::parse(const std::string& raw, std::size_t sceneCount)
{
    if (raw == "all")
        return allScenes();
    static const std::string prefix = "scene:";
    // rfind at position 0 only tests whether raw starts with the prefix.
    if (raw.rfind(prefix, 0) == 0) {
        std::string digits = raw.substr(prefix.size());
        // std::from_chars rejects a leading plus sign, so one is removed first; "scene:+1" reads
        // as scene 1.
        if (!digits.empty() && digits.front() == '+')
            digits.erase(0, 1);
        long long n = 0;
        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        // ptr == last rejects trailing characters. n is known to be non-negative before the
        // unsigned cast, so the comparison with sceneCount never sees a wrapped value.
        if (!digits.empty() && ec == std::errc() && ptr == last && n >= 0 &&
            static_cast<unsigned long long>(n) < sceneCount)
            return specificScene(static_cast<int>(n));
    }
    return currentScene();
}

namespace {

// Replaces "/" and every byte below 0x20 or equal to 0x7F with "-". The unsigned cast lets bytes
// of 0x80 and above pass through unchanged, so multi-byte UTF-8 names survive.
std::string safeFileName(std::string name)
{
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F)
            c = '-';
    }
    return name;
}

} // namespace

// The whole name, suffix included, goes through safeFileName, so a "/" in a scene's display name
// becomes "-". Example: base "Trip", target current scene, two scenes, active 1 with display name
// "Intro" gives "Trip (Intro) Export.mp4"; with one scene it gives "Trip Export.mp4".
std::string exportFilename(const std::string& baseName, const ExportTarget& target,
                           const std::vector<TweenScene>& scenes, std::int64_t activeSceneIndex)
{
    std::string suffix;
    const auto count = static_cast<std::int64_t>(scenes.size());
    switch (target.kind) {
    case ExportTarget::Kind::specificScene:
        if (target.index >= 0 && target.index < count)
            suffix = " (" + scenes[static_cast<std::size_t>(target.index)].displayName(target.index) + ")";
        break;
    case ExportTarget::Kind::allScenes:
        suffix = " (All Scenes)";
        break;
    case ExportTarget::Kind::currentScene:
        // With fewer than two scenes, or an active index out of range, the current scene adds no
        // suffix.
        if (count >= 2 && activeSceneIndex >= 0 && activeSceneIndex < count)
            suffix = " (" + scenes[static_cast<std::size_t>(activeSceneIndex)].displayName(activeSceneIndex) + ")";
        break;
    }
    return safeFileName(baseName + suffix + " Export.mp4");
}

// completeBaseName keeps everything before the last dot, so "a.b.knt" gives "a.b".
std::string exportBaseName(const std::string& documentPath, const std::string& windowTitle)
{
    std::string base;
    if (!documentPath.empty()) {
        base = QFileInfo(QString::fromStdString(documentPath)).completeBaseName().toStdString();
    } else {
        base = windowTitle;
        static const std::string edited = " \u2014 Edited";
        // Every occurrence is removed, not only a trailing one; each search starts again from the
        // beginning after an erase.
        for (auto pos = base.find(edited); pos != std::string::npos; pos = base.find(edited))
            base.erase(pos, edited.size());
    }
    return base.empty() ? std::string("Kinetrope") : base;
}

ExportSheetState makeExportSheetState(const TweenDocument& document, const std::string& baseName,
                                      const PreferenceStore& prefs)
{
    ExportSheetState state;
    state.baseName = baseName.empty() ? std::string("Kinetrope") : baseName;
    state.scenes = document.scenes;
    state.activeIdx = document.activeSceneIndex;
    // Passing the scene count makes a stored scene index that no longer exists fall back to the
    // current scene.
    state.target =
        ExportTarget::parse(prefs.stringValue(prefkeys::lastExportTarget, "current"), document.scenes.size());
    const std::int64_t blur = prefs.integerValue(prefkeys::exportMotionBlurSamples, 1);
    // Clamping to -64…64 before narrowing keeps the int cast in range. Negative values pass
    // through as stored; the sheet's blur list holds -2. The output scale is not clamped here.
    state.motionBlurSamples = static_cast<int>(std::clamp<std::int64_t>(blur, -64, 64));
    state.includeAudio = prefs.boolValue(prefkeys::exportIncludeAudio, true);
    state.outputScale = prefs.doubleValue(prefkeys::exportOutputScale, 1.0);
    state.filename = exportFilename(state.baseName, state.target, state.scenes, state.activeIdx);
    return state;
}

// Writes the same four keys that makeExportSheetState reads. The filename is not stored, so the
// next sheet proposes a fresh name.
void storeExportChoices(PreferenceStore& prefs, const ExportSheetResult& result)
{
    prefs.setValue(prefkeys::exportMotionBlurSamples, static_cast<std::int64_t>(result.motionBlurSamples));
    prefs.setValue(prefkeys::exportIncludeAudio, result.includeAudio);
    prefs.setValue(prefkeys::exportOutputScale, result.outputScale);
    prefs.setValue(prefkeys::lastExportTarget, result.target.rawValue());
}

// Gives none for an empty list and for the all-scenes target. With 3 scenes: specificScene(5) and
// active 1 gives 1; with active -1 it gives none. currentScene with active -1 gives 0.
std::optional<std::size_t> exportSceneIndex(const ExportTarget& target, std::int64_t activeIdx, std::size_t sceneCount)
{
    const auto count = static_cast<std::int64_t>(sceneCount);
    if (count == 0)
        return std::nullopt;
    const bool activeValid = activeIdx >= 0 && activeIdx < count;
    switch (target.kind) {
    case ExportTarget::Kind::currentScene:
        return activeValid ? static_cast<std::size_t>(activeIdx) : 0;
    case ExportTarget::Kind::specificScene:
        if (target.index >= 0 && target.index < count)
            return static_cast<std::size_t>(target.index);
        if (activeValid)
            return static_cast<std::size_t>(activeIdx);
        return std::nullopt;
    case ExportTarget::Kind::allScenes:
        break;
    }
    return std::nullopt;
}

// Linear in i. For durations 2, 3, 4, scene 2 starts at 5.
double sceneStartTime(const std::vector<TweenScene>& scenes, std::int64_t i)
{
    if (i < 0 || i >= static_cast<std::int64_t>(scenes.size()))
        return 0;
    double start = 0;
    for (std::int64_t k = 0; k < i; ++k)
        start += scenes[static_cast<std::size_t>(k)].duration;
    return start;
}

std::optional<std::string> resolveLinkedFile(const SharedBytes& bookmark, const std::string& storedPath)
{
    if (bookmark) {
        bool stale = false;
        // The bookmark's answer is used only when a video file exists there; the stale flag it
        // reports is not consulted.
        if (auto found = media::resolveBookmark(bookmark, storedPath, stale); found && media::videoFileExists(*found))
            return found;
    }
    if (!storedPath.empty() && media::videoFileExists(storedPath))
        return storedPath;
    return std::nullopt;
}

// Groups recurse with the same offsets, so nested clips land on the same scene time line. Every
// clip is added with volume 1.
void collectVideoAudio(const std::vector<Layer>& layers, double sceneOutputStart, std::optional<double> startTime,
                       std::vector<exporter::VideoAudioClip>& out)
{
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::group) {
            collectVideoAudio(layer.children, sceneOutputStart, startTime, out);
            continue;
        }
        if (layer.kind != LayerKind::video || layer.videoURL.empty())
            continue;
        const VideoClip& clip = layer.videoClip;
        // The negated comparison also skips clips whose bounds compare false, such as NaN. A clip
        // ending exactly at startTime is dropped.
        if (!(clip.sceneEnd > clip.sceneStart) || (startTime && clip.sceneEnd <= *startTime))
            continue;
        const auto file = resolveLinkedFile(layer.videoBookmark, layer.videoURL);
        if (!file)
            continue;
        if (!startTime) {
            out.push_back(
                {*file, sceneOutputStart + clip.sceneStart, clip.sourceStart, clip.sceneEnd - clip.sceneStart, 1.0f});
            continue;
        }
        // Example: startTime 2, scene output start 0, clip 1…5 from source 10. The cut is 1, so
        // the clip sounds at 0 from source 11 for 3. A clip 3…5 has no cut and sounds at 1 from
        // source 10 for 2.
        const double cut = std::max(*startTime - clip.sceneStart, 0.0);
        out.push_back({*file, sceneOutputStart + std::max(clip.sceneStart - *startTime, 0.0), clip.sourceStart + cut,
                       clip.sceneEnd - clip.sceneStart - cut, 1.0f});
    }
}

std::optional<ExportJobSpec> planExportJob(const TweenDocument& document, const std::vector<TweenScene>& scenes,
                                           std::int64_t activeIdx, const ExportTarget& target, int motionBlurSamples,
                                           bool includeAudio, double outputScale, const std::string& destination,
                                           bool useGPU, std::string* error)
{
    ExportJobSpec job;
    job.destination = destination;
    job.motionBlurSamples = motionBlurSamples;
    job.useGPU = useGPU;
    // std::min and std::max both return their first argument when it is NaN, so a NaN scale would
    // survive the clamp; it becomes 1 first. Then 2 gives 1 and 0.05 gives 0.1.
    const double scale = std::isnan(outputScale) ? 1.0 : outputScale;
    job.outputScale = std::max(std::min(scale, 1.0), 0.1);
    job.allScenes = target.kind == ExportTarget::Kind::allScenes;

    std::optional<std::string> musicFile;
    float volume = 1.0f;
    // Without document audio, or with a music file that cannot be found, no music bed is planned,
    // but clip sound still is.
    if (document.audio) {
        musicFile = resolveLinkedFile(document.audio->bookmark, document.audio->urlString);
        volume = static_cast<float>(document.audio->volume);
    }

    if (job.allScenes) {
        job.scenes = scenes;
        // Clip sound starts where the movie shows the scene: after the end pauses and transitions
        // of the scenes before it.
        const exporter::ExportPlan plan = exporter::planExport(scenes);
        for (const exporter::ExportSegment& segment : plan.segments) {
            if (segment.kind == exporter::ExportSegment::Kind::scene)
                collectVideoAudio(scenes[static_cast<std::size_t>(segment.index)].layers, segment.start, std::nullopt,
                                  job.videoAudioClips);
        }
        // The bed starts at offset 0 and runs for the summed scene durations, which leave out the
        // plan's pauses and transitions. It passes 1.0 in the same field where only the last scene
        // of a single-scene export does.
        if (musicFile) {
            double total = 0;
            for (const TweenScene& s : scenes)
                total += s.duration;
            job.audio = exporter::ExportAudio{*musicFile, 0.0, total, 1.0, volume};
        }
    } else {
        // Only this branch can fail. The single scene's clips are placed from 0 with no start cut,
        // and job.startTime stays 0.
        const auto index = exportSceneIndex(target, activeIdx, scenes.size());
        if (!index) {
            if (error)
                *error = "There is no scene to export.";
            return std::nullopt;
        }
        job.scenes = {scenes[*index]};
        collectVideoAudio(scenes[*index].layers, 0.0, std::nullopt, job.videoAudioClips);
        // The music starts at the scene's place on the document time line, so a scene exported
        // alone hears the part it would hear in sequence. Example: durations 2, 3, 4 and index 1
        // give offset 2 and length 3, with 0.0 in the last field because it is not the last scene.
        if (musicFile) {
            const bool last = *index + 1 == scenes.size();
            job.audio = exporter::ExportAudio{*musicFile, sceneStartTime(scenes, static_cast<std::int64_t>(*index)),
                                              scenes[*index].duration, last ? 1.0 : 0.0, volume};
        }
    }
    // Sound is planned first and dropped afterwards, so includeAudio false removes both the music
    // and the clip sound while the rest of the job is unchanged.
    if (!includeAudio) {
        job.audio.reset();
        job.videoAudioClips.clear();
    }
    return job;
}

// Example: 0.426 gives "42%". NaN, infinities and values at or below 0 give "0%". Values above 1
// are not capped, so 1.5 gives "150%".
std::string percentText(std::optional<double> progress)
{
    const double p = progress.value_or(0.0);
    if (!std::isfinite(p) || p <= 0)
        return "0%";
    const double percent = p * 100;
    // This keeps the cast to long long defined; only percentages beyond its range show "100%".
    if (percent >= static_cast<double>(std::numeric_limits<long long>::max()))
        return "100%";
    return std::to_string(static_cast<long long>(percent)) + "%";
}

} // namespace knt
