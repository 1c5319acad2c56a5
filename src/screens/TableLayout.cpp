#include "screens/TableLayout.h"

#include <array>

namespace fs::layout {

const SeatLayout& SeatAt(fs::Seat seat) {
    // Indexed by Index(seat).
    static const std::array<SeatLayout, kSeatCount> seats{{
        // local: a wide, readable fan at the bottom, its sets apart
        {{{0, -350, 0}, 0, 64, 1},
         {{0, -150, 0}, 0, 60, 0},
         {{-640, -300, 0}, 0, 0, 0, 0.6f},
         {-820, -300, 0},
         {-820, -150, 0}},
        // right
        {{{820, 60, 0}, 0, 20, 0, 0.55f},
         {{430, 20, 0}, 0, 60, 0},
         {{640, 200, 0}, 0, 0, 0, 0.6f},
         {820, 200, 0},
         {820, 370, 0}},
        // top
        {{{0, 440, 0}, 0, 20, 0, 0.55f},
         {{0, 230, 0}, 0, 60, 0},
         {{200, 440, 0}, 0, 0, 0, 0.6f},
         {-260, 440, 0},
         {400, 420, 0}},
        // left
        {{{-820, 60, 0}, 0, 20, 0, 0.55f},
         {{-430, 20, 0}, 0, 60, 0},
         {{-640, 200, 0}, 0, 0, 0, 0.6f},
         {-820, 200, 0},
         {-820, 370, 0}},
    }};
    return seats[Index(seat)];
}

}  // namespace fs::layout
