#pragma once

#include "platform/engine/Component.h"

namespace fs {

class PhotoPicker;

// A stand-alone album picker: when its object starts it opens the photo album and logs what
// came back. It changes nothing else.
class MediaService : public Behaviour {
  public:
    float SCALE_FACTOR_VALUE = 1;
    PhotoPicker* m_picker = nullptr;  // the platform's picker, handed in by the layout

  protected:
    void Start() override;
};

}  // namespace fs
