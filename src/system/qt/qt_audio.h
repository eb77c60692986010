// The audio device of a window: the sounds of Sound played through the
// toolkit's audio output, on the UI thread. Two voices: the applet's sound
// (one at a time, replaced or stopped by the next call) and the system's
// (beeps and the shell's sounds), which plays over it. Where there is no
// audio output, nothing is heard.
#pragma once

#include <QObject>
#include <memory>

#include "ui/ui_thread.h"
#include "system/sound.h"

class QAudioSink;

namespace zx {

class PcmSource;

class QtAudioOut final : public QObject, public AudioOut {
 public:
  // Lives on the thread that makes it, the UI thread; calls from the
  // applet thread reach it as work posted to `ui`.
  explicit QtAudioOut(UiThread& ui);
  ~QtAudioOut() override;

  void Play(std::shared_ptr<const PcmSound> sound, bool loop) override;
  void Stop() override;
  void PlaySystem(std::shared_ptr<const PcmSound> sound) override;

 private:
  struct Voice {
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<PcmSource> source;
  };
  void Start(Voice& voice, std::shared_ptr<const PcmSound> sound, bool loop);
  static void Silence(Voice& voice);

  UiThread& ui_;
  Voice applet_, system_;
};

}  // namespace zx
