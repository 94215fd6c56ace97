// A held note in a capture of wine's mix (float32 stereo at 48 kHz), measured over a stretch
// where it sounds unbroken.
//
// wine's mix is not a faithful recording of a loaded machine's play: its device plays faster
// or far slower than real time (a note held 700 ms filled anything from 0.08 s to 2.5 s of a
// capture), it leaves gaps of silence when its own mixer is late, and where the DirectSound
// buffer's play cursor overtook what the program had written it plays the buffer's older
// contents again: the note as it was a buffer earlier, at another phase and level. One such
// break inside the measured stretch moves its strongest partial by a few hertz (442.35 Hz
// and 438.0 Hz were measured over breaks in notes that sound at 439.2 Hz). A held note of
// steady pitch repeats itself period after period; where it does not, the stream broke.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "signal_measure.h"
#include "standalone_remote.h"

const double kCaptureRate = 48000.0;

// Each chunk is compared with the samples one period earlier, at the lag within 2 % of the
// period that fits it best (the period comes from rough strongest partials, which breaks may
// also have moved a little). An unbroken note leaves a residual under 0.002 of the chunk's energy,
// growing only with the note's own swell; its timbre's sudden steps leave some 0.05 to 0.2,
// a phase break or a level break 0.3 to 4, a gap of silence everything. Below 0.02, a phase
// break could move a fifth of a second's strongest partial by 0.1 Hz at most.
const size_t kSteadyChunk = 240;
const double kSteadyResidual = 0.02;

inline bool chunkFollowsItsPeriod(const std::vector<float>& x, size_t start, double period) {
    double energy = 0;
    for (size_t n = start; n < start + kSteadyChunk; n++) energy += (double)x[n] * x[n];
    if (energy <= 0) return false;
    double best = 1e300;
    for (double lag = period * 0.98; lag <= period * 1.02; lag += 0.05) {
        double residual = 0;
        for (size_t n = start; n < start + kSteadyChunk && residual < best; n++) {
            const double at = (double)n - lag;
            const size_t i = (size_t)at;
            const double fraction = at - (double)i;
            const double earlier = x[i] * (1 - fraction) + x[i + 1] * fraction;
            residual += (x[n] - earlier) * (x[n] - earlier);
        }
        best = std::min(best, residual);
    }
    return best < kSteadyResidual * energy;
}

// The strongest partial between 50 Hz and 2 kHz to within a hertz or two, quickly (a phasor
// turned sample by sample): the period that the chunks are compared over.
inline double roughPartial(const std::vector<float>& x, size_t from, size_t length) {
    double best = 0, bestFrequency = 0;
    for (double frequency = 50; frequency < 2000; frequency += 2) {
        const double step = 6.283185307179586 * frequency / kCaptureRate;
        const double turnC = std::cos(step), turnS = std::sin(step);
        double c = 1, s = 0, sumC = 0, sumS = 0;
        for (size_t i = 0; i < length; i++) {
            sumC += x[from + i] * c;
            sumS += x[from + i] * s;
            const double nextC = c * turnC - s * turnS;
            s = c * turnS + s * turnC;
            c = nextC;
        }
        const double magnitude = sumC * sumC + sumS * sumS;
        if (magnitude > best) best = magnitude, bestFrequency = frequency;
    }
    return bestFrequency;
}

// The note's period in samples, from the rough strongest partials of the twentieths of a second
// in the second from `from` on: the middle one of those that sound, so that a gap or a break
// that spoils a few of them does not spoil it; 0 when none sounds.
inline double notePeriod(const std::vector<float>& x, size_t from) {
    const size_t block = (size_t)kCaptureRate / 20;
    std::vector<double> partials;
    for (size_t start = from; start + block <= x.size() && start < from + 20 * block; start += block)
        if (rms(x, start, block) > 1e-3) partials.push_back(roughPartial(x, start, block));
    if (partials.empty()) return 0;
    std::nth_element(partials.begin(), partials.begin() + partials.size() / 2, partials.end());
    const double partial = partials[partials.size() / 2];
    return partial > 0 ? kCaptureRate / partial : 0;
}

// The first stretch of that length from `from` on over which the note sounds unbroken; its
// start, or npos when the capture holds none (yet). `longest` gets the longest unbroken
// stretch seen on the way, for the report.
inline size_t steadyStretch(const std::vector<float>& x, size_t from, size_t length, size_t* longest = nullptr) {
    if (longest) *longest = 0;
    if (from + length > x.size()) return std::string::npos;
    const double period = notePeriod(x, from);
    if (period <= 0) return std::string::npos;
    const size_t back = (size_t)(period * 1.02) + 2;
    size_t run = std::string::npos;
    for (size_t start = std::max(from, back); start + kSteadyChunk <= x.size(); start += kSteadyChunk) {
        if (!chunkFollowsItsPeriod(x, start, period)) {
            run = std::string::npos;
            continue;
        }
        if (run == std::string::npos) run = start;
        const size_t reached = start + kSteadyChunk - run;
        if (longest) *longest = std::max(*longest, reached);
        if (reached >= length) return run;
    }
    return std::string::npos;
}

// The note in a capture: its level and pitch over a fifth of a second where it sounds
// unbroken, from `skip` seconds after its first sound; steady is false when the capture holds
// no such stretch (yet).
struct HeardNote {
    bool steady = false;
    double level = 0, pitch = 0;
    double captured = 0, sounding = 0, longestSteady = 0;  // seconds, for the report
    size_t from = 0;                                       // the stretch's first sample

    std::string describe() const {
        char text[200];
        std::snprintf(text, sizeof(text), "%.3f s captured, %.3f s of it after the first sound, %.3f s unbroken at most",
                      captured, sounding, longestSteady);
        return text;
    }
};

inline HeardNote noteHeard(const std::vector<float>& left, double skip) {
    HeardNote heard;
    heard.captured = (double)left.size() / kCaptureRate;
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-4f) first++;
    heard.sounding = (double)(left.size() - first) / kCaptureRate;
    const size_t length = (size_t)kCaptureRate / 5;
    size_t longest = 0;
    const size_t from = steadyStretch(left, first + (size_t)(skip * kCaptureRate), length, &longest);
    heard.longestSteady = (double)longest / kCaptureRate;
    if (from == std::string::npos) return heard;
    heard.steady = true;
    heard.from = from;
    heard.level = rms(left, from, length);
    heard.pitch = strongestPartial(left, from, length, kCaptureRate);
    return heard;
}

inline HeardNote noteHeard(const char* capture, double skip) { return noteHeard(readLeftChannel(capture), skip); }

// While a note is held: waits until the capture, which wine writes as its mix plays, holds a
// steady fifth of a second of it, for the given time at most. The note as heard by then.
inline HeardNote waitForSteadyNote(const char* capture, double skip, int seconds = 60) {
    const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)scaledLimit(seconds) * 1000;
    for (;;) {
        HeardNote heard = noteHeard(capture, skip);
        if (heard.steady || GetTickCount64() > deadline) return heard;
        Sleep(50);
    }
}
