/*
 * Plays PCM sounds through Qt's audio output, with one voice for the applet and one for the
 * system. Play, Stop and PlaySystem post their work to the UI thread, where Start builds a source
 * and a sink for a voice and Silence takes them down. The sink pulls bytes from the source, and
 * its change to idle leads back to Silence.
 */
#include "system/qt/qt_audio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <limits>

namespace zx {

// A sound's samples as the audio output pulls them: once, or round and
// round until stopped.
class PcmSource final : public QIODevice {
 public:
  PcmSource(std::shared_ptr<const PcmSound> sound, bool loop)
      : sound_(std::move(sound)), loop_(loop) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return loop_ ? std::numeric_limits<qint64>::max() / 2
                 : static_cast<qint64>(sound_->samples.size() - at_) + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const std::string& s = sound_->samples;
    qint64 given = 0;
    // An empty sound is kept out, as a loop over it would never fill the buffer.
    while (given < max && !s.empty()) {
      if (at_ == s.size()) {
        if (!loop_) break;
        at_ = 0;
      }
      // A 10-byte loop asked for 25 bytes copies 10, 10 and 5, and the next read goes on at 5.
      size_t n = std::min(static_cast<size_t>(max - given), s.size() - at_);
      std::memcpy(data + given, s.data() + at_, n);
      at_ += n;
      given += static_cast<qint64>(n);
    }
    return given;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<const PcmSound> sound_;
  bool loop_;
  size_t at_ = 0;
};

QtAudioOut::QtAudioOut(UiThread& ui) : ui_(ui) {}

QtAudioOut::~QtAudioOut() {
  Silence(applet_);
  Silence(system_);
}

void QtAudioOut::Silence(Voice& voice) {
  // The sink reads through a plain pointer to the source, so it is stopped and destroyed first.
  if (voice.sink) voice.sink->stop();
  voice.sink.reset();
  voice.source.reset();
}

void QtAudioOut::Start(Voice& voice, std::shared_ptr<const PcmSound> sound, bool loop) {
  // Done before the checks, so a sound that cannot be played still ends the earlier one.
  Silence(voice);
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !sound || sound->samples.empty()) return;
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(sound->rate));
  format.setChannelCount(sound->channels);
  format.setSampleFormat(sound->bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  voice.source = std::make_unique<PcmSource>(std::move(sound), loop);
  voice.source->open(QIODevice::ReadOnly);
  voice.sink = std::make_unique<QAudioSink>(device, format);
  QAudioSink* sink = voice.sink.get();
  Voice* v = &voice;
  // A sound that has played out frees its output.
  connect(sink, &QAudioSink::stateChanged, this, [this, sink, v](QAudio::State state) {
    // The sink must not be destroyed inside its own signal, so the release is queued. By then the
    // voice may hold a newer sink, hence the second comparison.
    if (state == QAudio::IdleState && v->sink.get() == sink)
      QMetaObject::invokeMethod(
          this,
          [v, sink] {
            if (v->sink.get() == sink) Silence(*v);
          },
          Qt::QueuedConnection);
  });
  sink->start(voice.source.get());
}

void QtAudioOut::Play(std::shared_ptr<const PcmSound> sound, bool loop) {
  ui_.Post(0, [this, sound = std::move(sound), loop] { Start(applet_, sound, loop); });
}

void QtAudioOut::Stop() {
  ui_.Post(0, [this] { Silence(applet_); });
}

void QtAudioOut::PlaySystem(std::shared_ptr<const PcmSound> sound) {
  ui_.Post(0, [this, sound = std::move(sound)] { Start(system_, sound, false); });
}

}  // namespace zx
