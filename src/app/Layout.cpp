#include "app/Layout.h"

#include <array>

namespace fs::layout {

const SeatLayout& Seat(int seat) {
    static const std::array<SeatLayout, 4> seats{{
        // local: a wide, readable fan at the bottom
        {{{0, -400, 0}, 0, 70, 2},
         {{0, -130, 0}, 0, 60, 0},
         {{620, -330, 0}, 0, 1, 0},
         {-420, -250, 0},
         {-300, -250, 0}},
        // right: its hand stands on the right edge, turned towards the table
        {{{830, 0, 0}, 90, 30, 1},
         {{330, 0, 0}, 90, 60, 0},
         {{800, 330, 0}, 0, 1, 0},
         {700, -220, 0},
         {640, 140, 0}},
        // top
        {{{0, 430, 0}, 180, 30, 1},
         {{0, 150, 0}, 180, 60, 0},
         {{-620, 400, 0}, 0, 1, 0},
         {420, 380, 0},
         {300, 330, 0}},
        // left
        {{{-830, 0, 0}, -90, 30, 1},
         {{-330, 0, 0}, -90, 60, 0},
         {{-800, -330, 0}, 0, 1, 0},
         {-700, 220, 0},
         {-640, -140, 0}},
    }};
    return seats.at(seat);
}

}  // namespace fs::layout
