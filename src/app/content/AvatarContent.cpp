/*
 * Draws the avatar and emoji pictures from shapes in code and hands them, with a list of
 * nicknames, to an AvatarNick. A picture starts as a Canvas, is painted from back to front and
 * ends with Finish, so the order of the Draw calls is the layering. The pool faces come from rows
 * of one table, while the computer player, the default avatar and the emoji have their own
 * functions. The public getters keep their results in function-local statics, built on the first
 * call. Coordinates are written for 128 pixels a side and do not scale with the side constants.
 */
#include "app/content/AvatarContent.h"

#include <cmath>
#include <utility>

#include "app/content/Canvas.h"
#include "seats/AvatarNick.h"

namespace fs::content {

namespace {

// --- shared helpers ---

// The shape grown by `by` pixels (for outlines drawn under a fill).
Sdf Grown(Sdf s, float by) {
    // Lowering every distance moves the zero line outward: a point 2 pixels outside the shape
    // reads -1 when grown by 3, so it is now inside.
    return [s = std::move(s), by](Pt p) { return s(p) - by; };
}

// Everything below the line y (y grows downward).
Sdf Below(float y) {
    // Negative means inside, so Below(80) gives -5 at y = 85. Intersecting with it keeps the lower
    // part of a shape.
    return [y](Pt p) { return y - p.y; };
}
// Everything above the line y.
Sdf Above(float y) {
    return [y](Pt p) { return p.y - y; };
}

Sdf Ring(Pt c, float outer, float inner) {
    return Subtract(CircleSdf(c, outer), CircleSdf(c, inner));
}

constexpr Rgba kInk{43, 43, 53};
constexpr Rgba kWhite{255, 255, 255};

// --- the avatar pool: geometric faces ---

enum class Hair { None, Short, Long, Bun, Spiky, Curly, Beanie };
enum class Eyes { Dots, Ovals, Happy, Lashes };
enum class Mouth { Smile, Grin, Small, Open };
enum class Extra { None, Glasses, Blush, Freckles };

// The rows of kFaces fill these fields by position. The five colours share one type, so swapping
// two of them still compiles and silently recolours the faces.
struct Face {
    const char* name;
    Rgba background;
    Rgba halo;
    Rgba skin;
    Rgba hair;
    Rgba shirt;
    Hair hairStyle;
    Eyes eyes;
    Mouth mouth;
    Extra extra;
};

constexpr Face kFaces[] = {
    {"avatar coral",
     {244, 124, 108},
     {250, 160, 146},
     {245, 208, 178},
     {92, 58, 38},
     {52, 94, 140},
     Hair::Short,
     Eyes::Ovals,
     Mouth::Smile,
     Extra::None},
    {"avatar mint",
     {126, 206, 172},
     {164, 226, 198},
     {198, 142, 102},
     {38, 30, 28},
     {236, 236, 228},
     Hair::Curly,
     Eyes::Dots,
     Mouth::Grin,
     Extra::Blush},
    {"avatar sky",
     {112, 176, 232},
     {152, 202, 242},
     {250, 222, 196},
     {232, 186, 92},
     {226, 88, 78},
     Hair::Long,
     Eyes::Lashes,
     Mouth::Smile,
     Extra::Blush},
    {"avatar lilac",
     {178, 150, 222},
     {204, 184, 236},
     {140, 96, 70},
     {30, 26, 30},
     {250, 196, 72},
     Hair::Bun,
     Eyes::Ovals,
     Mouth::Small,
     Extra::None},
    {"avatar amber",
     {246, 186, 74},
     {250, 210, 128},
     {232, 188, 150},
     {160, 70, 44},
     {70, 120, 90},
     Hair::Spiky,
     Eyes::Happy,
     Mouth::Grin,
     Extra::Freckles},
    {"avatar teal",
     {62, 158, 160},
     {104, 186, 186},
     {214, 168, 128},
     {70, 46, 34},
     {240, 134, 96},
     Hair::None,
     Eyes::Dots,
     Mouth::Smile,
     Extra::Glasses},
    {"avatar rose",
     {236, 134, 168},
     {244, 172, 196},
     {252, 226, 204},
     {56, 40, 36},
     {92, 96, 180},
     Hair::Long,
     Eyes::Ovals,
     Mouth::Open,
     Extra::None},
    {"avatar olive",
     {156, 170, 92},
     {186, 196, 132},
     {176, 122, 86},
     {24, 22, 22},
     {232, 216, 170},
     Hair::Beanie,
     Eyes::Happy,
     Mouth::Smile,
     Extra::None},
    {"avatar navy",
     {62, 84, 140},
     {92, 114, 170},
     {240, 200, 168},
     {120, 120, 128},
     {200, 76, 70},
     Hair::Short,
     Eyes::Dots,
     Mouth::Small,
     Extra::Glasses},
    {"avatar peach",
     {250, 176, 140},
     {252, 202, 176},
     {120, 80, 60},
     {20, 18, 20},
     {76, 170, 160},
     Hair::Curly,
     Eyes::Lashes,
     Mouth::Grin,
     Extra::None},
    {"avatar sage",
     {150, 190, 160},
     {182, 212, 188},
     {246, 214, 186},
     {196, 96, 50},
     {110, 80, 150},
     Hair::Bun,
     Eyes::Dots,
     Mouth::Smile,
     Extra::Freckles},
    {"avatar plum",
     {140, 82, 130},
     {170, 116, 160},
     {222, 176, 136},
     {60, 40, 30},
     {246, 206, 96},
     Hair::Spiky,
     Eyes::Ovals,
     Mouth::Open,
     Extra::Blush},
};

// The eyes sit 14 pixels either side of the face's midline at x = 64. The glasses' rings follow
// these points, but their bridge, the blush and the freckles have fixed coordinates and must be
// moved by hand.
constexpr Pt kLeftEye{50, 66};
constexpr Pt kRightEye{78, 66};

// Paints the hair that the shirt, neck and head must partly cover, so DrawFace calls it before
// them. Long hair spans x 24 to 104 and the head 30 to 98, which leaves 6 pixels showing on each
// side. Other styles have nothing behind the head.
void DrawHairBehind(Canvas& c, const Face& f) {
    switch (f.hairStyle) {
        case Hair::Long:
            c.Draw(RoundRectSdf({24, 34}, {104, 112}, 30), f.hair);
            break;
        case Hair::Bun:
            c.Draw(CircleSdf({64, 20}, 15), f.hair);
            break;
        default:
            break;
    }
}

void DrawHairOnTop(Canvas& c, const Face& f) {
    // The cap is one ellipse with a lower one cut out for the face. On the midline the outer top
    // is 60 - 40 = 20 and the inner top 75 - 34 = 41, so the hair runs from y 20 to 41, clear of
    // the eyes at 66.
    const Sdf cap = Subtract(EllipseSdf({64, 60}, 37, 40), EllipseSdf({64, 75}, 36, 34));
    switch (f.hairStyle) {
        case Hair::None:
            break;
        case Hair::Short:
        case Hair::Long:
        case Hair::Bun:
            c.Draw(cap, f.hair);
            break;
        case Hair::Spiky: {
            Sdf spikes = cap;
            // Five triangles stand 13 pixels apart on bases 18 wide, so neighbours overlap by 5
            // and leave no gaps. The middle one, at x = 64, reaches up to y 10 and the others to
            // 15.
            for (int i = 0; i < 5; ++i) {
                const float x = 38 + 13.0f * static_cast<float>(i);
                const float tip = i == 2 ? 10.0f : 15.0f;
                spikes =
                    Union(std::move(spikes), PolygonSdf({{x - 9, 34}, {x + 9, 34}, {x + 2, tip}}));
            }
            c.Draw(spikes, f.hair);
            break;
        }
        case Hair::Curly: {
            Sdf curls = cap;
            // With y pointing down, angles from 180 to 360 lie above the centre. The nine curls
            // run from 190 to 350 over the crown; the one at 270 is centred at (64, 26).
            for (int deg = 190; deg <= 350; deg += 20) {
                const float rad = static_cast<float>(deg) * 3.14159265f / 180.0f;
                curls = Union(std::move(curls),
                              CircleSdf({64 + 34 * std::cos(rad), 62 + 36 * std::sin(rad)}, 11));
            }
            c.Draw(curls, f.hair);
            break;
        }
        case Hair::Beanie:
            // The hat replaces the cap and takes the hair colour. The band comes second because it
            // overlaps the hat's lower edge.
            c.Draw(RoundRectSdf({28, 20}, {100, 54}, 16), f.hair);
            c.Draw(RoundRectSdf({26, 44}, {102, 56}, 6), f.shirt);
            c.Draw(CircleSdf({64, 18}, 8), f.shirt);
            break;
    }
}

void DrawEyes(Canvas& c, const Face& f) {
    for (Pt e : {kLeftEye, kRightEye}) {
        switch (f.eyes) {
            case Eyes::Dots:
                c.Draw(CircleSdf(e, 4.5f), kInk);
                break;
            case Eyes::Lashes:
            case Eyes::Ovals:
                c.Draw(EllipseSdf(e, 4.5f, 6), kInk);
                c.Draw(CircleSdf({e.x + 1.5f, e.y - 2}, 1.6f), kWhite);
                break;
            case Eyes::Happy:
                // The stretch from 200 to 340 degrees is the top of the circle, so the eye is an
                // arch. Its centre is 3 pixels lower to keep the stroke near the eye line.
                c.Draw(ArcSdf({e.x, e.y + 3}, 6, 200, 340, 3), kInk);
                break;
        }
    }
    // Lashes use the oval eyes drawn above and add one stroke at each outer corner. The two sides
    // are mirrored, so they are written out after the loop.
    if (f.eyes == Eyes::Lashes) {
        c.Draw(LineSdf({kLeftEye.x - 4, kLeftEye.y - 4}, {kLeftEye.x - 8, kLeftEye.y - 5}, 2),
               kInk);
        c.Draw(LineSdf({kRightEye.x + 4, kRightEye.y - 4}, {kRightEye.x + 8, kRightEye.y - 5}, 2),
               kInk);
    }
}

void DrawMouth(Canvas& c, const Face& f) {
    constexpr Rgba kLips{122, 59, 46};
    constexpr Rgba kInside{107, 42, 42};
    switch (f.mouth) {
        case Mouth::Smile:
            c.Draw(ArcSdf({64, 74}, 14, 30, 150, 3.5f), kLips);
            break;
        case Mouth::Grin: {
            // Cutting the ellipse at its centre line leaves the lower half, y 80 to 91. The teeth
            // are the same shape cut again at 84, a white strip from 80 to 84 that stays within
            // the mouth's outline.
            const Sdf mouth = Intersect(EllipseSdf({64, 80}, 14, 11), Below(80));
            c.Draw(mouth, kInside);
            c.Draw(Intersect(mouth, Above(84)), kWhite);
            break;
        }
        case Mouth::Small:
            c.Draw(ArcSdf({64, 80}, 8, 30, 150, 3), kLips);
            break;
        case Mouth::Open:
            c.Draw(EllipseSdf({64, 86}, 6, 7), kInside);
            break;
    }
}

void DrawExtra(Canvas& c, const Face& f) {
    switch (f.extra) {
        case Extra::None:
            break;
        case Extra::Glasses:
            // The rings are hollow, so the eyes painted earlier stay visible. The bridge runs from
            // 60 to 68, exactly the gap between the rings' outer edges.
            c.Draw(Union(Union(Ring(kLeftEye, 10, 7.5f), Ring(kRightEye, 10, 7.5f)),
                         LineSdf({60, 65}, {68, 65}, 2.5f)),
                   kInk);
            break;
        case Extra::Blush:
            // An alpha of 110 covers about 43 percent, so the skin shows through: on skin (198,
            // 142, 102) the blush comes out as (216, 128, 110).
            c.Draw(Union(EllipseSdf({42, 80}, 6, 4), EllipseSdf({86, 80}, 6, 4)),
                   {240, 110, 120, 110});
            break;
        case Extra::Freckles:
            for (Pt p : {Pt{40, 78}, Pt{45, 82}, Pt{38, 84}, Pt{88, 78}, Pt{83, 82}, Pt{90, 84}}) {
                c.Draw(CircleSdf(p, 1.4f), {150, 90, 60, 170});
            }
            break;
    }
}

Sprite DrawFace(const Face& f) {
    Canvas c(f.name, kAvatarPictureSide);
    // Fill overwrites all pixels, so it has to come first. After it each layer hides part of the
    // one before: the neck overlaps the shirt, and the head covers the inner halves of the ears
    // and the top of the neck.
    c.Fill(f.background);
    c.Draw(CircleSdf({64, 64}, 58), f.halo);
    DrawHairBehind(c, f);
    // The centre lies below the picture's last row, so only the top of the ellipse shows, from y
    // 134 - 34 = 100 down, as shoulders.
    c.Draw(EllipseSdf({64, 134}, 46, 34), f.shirt);
    c.Draw(RoundRectSdf({55, 86}, {73, 108}, 6), f.skin);
    c.Draw(Union(CircleSdf({30, 66}, 7), CircleSdf({98, 66}, 7)), f.skin);
    c.Draw(EllipseSdf({64, 64}, 34, 38), f.skin);
    DrawHairOnTop(c, f);
    DrawEyes(c, f);
    DrawMouth(c, f);
    DrawExtra(c, f);
    return c.Finish();
}

// --- the computer player and the default avatar ---

Sprite DrawCpu() {
    constexpr Rgba kMetal{201, 210, 219};
    constexpr Rgba kShade{140, 152, 164};
    constexpr Rgba kPlate{46, 58, 70};
    constexpr Rgba kGlow{95, 227, 224};
    Canvas c("avatar cpu", kAvatarPictureSide);
    c.Fill({63, 88, 115});
    c.Draw(CircleSdf({64, 64}, 58), {79, 109, 140});
    c.Draw(RoundRectSdf({34, 108}, {94, 140}, 12), kShade);
    // The antenna and the ears are painted before the head, which then hides their inner ends and
    // leaves no seam.
    c.Draw(LineSdf({64, 30}, {64, 14}, 4), kShade);
    c.Draw(CircleSdf({64, 12}, 6), {229, 83, 75});
    c.Draw(Union(RoundRectSdf({18, 52}, {30, 82}, 4), RoundRectSdf({98, 52}, {110, 82}, 4)),
           kShade);
    c.Draw(RoundRectSdf({28, 28}, {100, 104}, 16), kMetal);
    c.Draw(RoundRectSdf({36, 40}, {92, 94}, 10), kPlate);
    c.Draw(Union(RoundRectSdf({44, 52}, {58, 64}, 4), RoundRectSdf({70, 52}, {84, 64}, 4)), kGlow);
    c.Draw(RoundRectSdf({46, 74}, {82, 84}, 3), kGlow);
    // Four strokes in the plate's colour cut the glowing mouth into five teeth, so they must
    // follow the mouth.
    for (float x : {53.0f, 60.0f, 67.0f, 74.0f})
        c.Draw(LineSdf({x, 74}, {x, 84}, 2), kPlate);
    return c.Finish();
}

Sprite DrawDefault() {
    constexpr Rgba kFigure{163, 172, 182};
    Canvas c("avatar default", kAvatarPictureSide);
    c.Fill({220, 225, 231});
    c.Draw(CircleSdf({64, 50}, 22), kFigure);
    // The body starts at y 124 - 34 = 90 and the head ends at 72, so the two shapes of one colour
    // stay apart.
    c.Draw(EllipseSdf({64, 124}, 44, 34), kFigure);
    return c.Finish();
}

// --- emoji ---

constexpr Rgba kYellow{255, 204, 77};
constexpr Rgba kYellowEdge{224, 165, 38};
constexpr Rgba kBrown{74, 52, 32};
constexpr Rgba kMouthInside{107, 42, 42};
constexpr Rgba kRed{229, 64, 79};

// Paints a disc of radius 58 and a smaller one of 54.5 over it, which leaves a rim of 3.5 pixels.
// There is no Fill, so pixels outside the disc keep what MakePicture gave them. The caller draws
// the features on the returned canvas and finishes it.
Canvas EmojiFace(const char* name, Rgba face = kYellow, Rgba edge = kYellowEdge) {
    Canvas c(name, kEmojiPictureSide);
    c.Draw(CircleSdf({64, 64}, 58), edge);
    c.Draw(CircleSdf({64, 64}, 54.5f), face);
    return c;
}

void RoundEyes(Canvas& c, float y = 52) {
    c.Draw(Union(EllipseSdf({46, y}, 6, 9), EllipseSdf({82, y}, 6, 9)), kBrown);
}

Sprite EmojiSmile() {
    Canvas c = EmojiFace("emoji smile");
    RoundEyes(c);
    c.Draw(ArcSdf({64, 70}, 28, 25, 155, 6), kBrown);
    return c.Finish();
}

Sprite EmojiLaugh() {
    Canvas c = EmojiFace("emoji laugh");
    c.Draw(Union(ArcSdf({46, 56}, 9, 200, 340, 5), ArcSdf({82, 56}, 9, 200, 340, 5)), kBrown);
    // The mouth shape also clips the teeth and the tongue. The tongue's circle spans y 90 to 118,
    // but only the part down to the mouth's lower edge at 100 is painted.
    const Sdf mouth = Intersect(EllipseSdf({64, 72}, 32, 28), Below(72));
    c.Draw(mouth, kMouthInside);
    c.Draw(Intersect(mouth, Above(80)), kWhite);
    c.Draw(Intersect(mouth, CircleSdf({64, 104}, 14)), {232, 96, 106});
    return c.Finish();
}

Sprite EmojiWink() {
    Canvas c = EmojiFace("emoji wink");
    c.Draw(EllipseSdf({46, 52}, 6, 9), kBrown);
    c.Draw(ArcSdf({82, 58}, 9, 200, 340, 5), kBrown);
    c.Draw(ArcSdf({64, 70}, 26, 25, 155, 6), kBrown);
    return c.Finish();
}

Sprite EmojiSad() {
    Canvas c = EmojiFace("emoji sad");
    RoundEyes(c, 56);
    // The inner ends of the brows are higher (y 35) than the outer ones (42), which reads as
    // worry; EmojiAngry slopes them the other way. The mouth uses the top of a circle, so its ends
    // turn down.
    c.Draw(Union(LineSdf({34, 42}, {54, 35}, 5), LineSdf({74, 35}, {94, 42}, 5)), kBrown);
    c.Draw(ArcSdf({64, 106}, 24, 215, 325, 6), kBrown);
    // A circle and a triangle with its tip at y 63 make the tear. It comes after the eye because
    // the tip overlaps it.
    c.Draw(Union(CircleSdf({86, 78}, 6), PolygonSdf({{80.5f, 76}, {91.5f, 76}, {86, 63}})),
           {93, 173, 236});
    return c.Finish();
}

Sprite EmojiAngry() {
    Canvas c = EmojiFace("emoji angry", {242, 122, 84}, {201, 81, 47});
    c.Draw(Union(LineSdf({34, 36}, {56, 45}, 6), LineSdf({72, 45}, {94, 36}, 6)), kBrown);
    c.Draw(Union(EllipseSdf({46, 58}, 6, 7), EllipseSdf({82, 58}, 6, 7)), kBrown);
    c.Draw(ArcSdf({64, 104}, 22, 220, 320, 6), kBrown);
    return c.Finish();
}

Sprite EmojiSurprised() {
    Canvas c = EmojiFace("emoji surprised");
    c.Draw(Union(ArcSdf({46, 38}, 10, 210, 330, 4), ArcSdf({82, 38}, 10, 210, 330, 4)), kBrown);
    c.Draw(Union(EllipseSdf({46, 54}, 7, 10), EllipseSdf({82, 54}, 7, 10)), kBrown);
    c.Draw(Union(CircleSdf({48, 50}, 2.5f), CircleSdf({84, 50}, 2.5f)), kWhite);
    c.Draw(EllipseSdf({64, 90}, 12, 15), kMouthInside);
    return c.Finish();
}

Sprite EmojiCool() {
    constexpr Rgba kLens{31, 36, 48};
    Canvas c = EmojiFace("emoji cool");
    c.Draw(Union(Union(RoundRectSdf({26, 42}, {60, 64}, 8), RoundRectSdf({68, 42}, {102, 64}, 8)),
                 LineSdf({58, 48}, {70, 48}, 4)),
           kLens);
    c.Draw(Union(LineSdf({33, 48}, {42, 48}, 2.5f), LineSdf({75, 48}, {84, 48}, 2.5f)),
           {255, 255, 255, 130});
    // The arc runs from 35 to 120 degrees around a centre right of the midline, so the smile is
    // lopsided and rises to the right.
    c.Draw(ArcSdf({70, 70}, 22, 35, 120, 6), kBrown);
    return c.Finish();
}

Sprite EmojiLove() {
    Canvas c = EmojiFace("emoji love");
    c.Draw(Union(HeartSdf({45, 38}, 28), HeartSdf({83, 38}, 28)), kRed);
    c.Draw(ArcSdf({64, 72}, 26, 25, 155, 6), kBrown);
    return c.Finish();
}

Sprite EmojiThumbsUp() {
    Canvas c("emoji thumbs up", kEmojiPictureSide);
    const Sdf fist = RoundRectSdf({40, 58}, {100, 114}, 14);
    const Sdf thumb = LineSdf({58, 64}, {68, 20}, 18);
    const Sdf hand = Union(fist, thumb);
    // The outline is grown from the joined hand, not from fist and thumb separately, so no edge
    // line runs between them. The fill must follow, or the outline colour would cover it.
    c.Draw(Grown(hand, 3), kYellowEdge);
    c.Draw(hand, kYellow);
    for (float y : {74.0f, 88.0f, 102.0f})
        c.Draw(LineSdf({72, y}, {96, y}, 3), kYellowEdge);
    // Painted last so the cuff hides the left edge of the fist and its outline.
    c.Draw(RoundRectSdf({20, 60}, {42, 116}, 6), {74, 127, 208});
    return c.Finish();
}

Sprite EmojiHeart() {
    Canvas c("emoji heart", kEmojiPictureSide);
    const Sdf heart = HeartSdf({64, 16}, 104);
    c.Draw(Grown(heart, 3), {190, 40, 56});
    c.Draw(heart, kRed);
    c.Draw(EllipseSdf({40, 40}, 9, 6), {255, 255, 255, 140});
    return c.Finish();
}

}  // namespace

const std::vector<std::string>& NicknamePool() {
    static const std::vector<std::string> nicks = {
        "Aiko",  "Amara", "Anders", "Ari",   "Bao",   "Bruno", "Chen",   "Dario", "Deniz",  "Elif",
        "Emre",  "Farah", "Felix",  "Hana",  "Ilya",  "Imani", "Ines",   "Jonas", "Kai",    "Kenji",
        "Kofi",  "Lars",  "Layla",  "Leo",   "Lina",  "Luca",  "Maya",   "Mateo", "Mei",    "Nadia",
        "Nico",  "Noor",  "Olga",   "Omar",  "Pablo", "Priya", "Rafael", "Ravi",  "Sakura", "Sami",
        "Selin", "Sofia", "Tariq",  "Tomas", "Yara",  "Yusuf", "Zara",   "Aylin",
    };
    return nicks;
}

const std::vector<Sprite>& AvatarPool() {
    // The lambda runs once, on the first call, and draws the whole pool then. The order is that of
    // kFaces, so a new row there adds an avatar with no change here.
    static const std::vector<Sprite> avatars = [] {
        std::vector<Sprite> out;
        for (const Face& f : kFaces)
            out.push_back(DrawFace(f));
        return out;
    }();
    return avatars;
}

const Sprite& CpuAvatar() {
    static const Sprite cpu = DrawCpu();
    return cpu;
}

const Sprite& DefaultAvatar() {
    static const Sprite empty = DrawDefault();
    return empty;
}

const std::vector<Sprite>& EmojiPictures() {
    // The position is the id: the smile is 0 and the heart 9. A new picture belongs at the end,
    // since inserting one earlier would shift the ids behind it.
    static const std::vector<Sprite> emoji = {
        EmojiSmile(),     EmojiLaugh(), EmojiWink(), EmojiSad(),      EmojiAngry(),
        EmojiSurprised(), EmojiCool(),  EmojiLove(), EmojiThumbsUp(), EmojiHeart(),
    };
    return emoji;
}

// The first call draws whatever has not been requested yet; later calls for other stores reuse the
// same statics.
void FillAvatarNick(AvatarNick& store) {
    store.m_emptyAvatar = DefaultAvatar();
    store.m_cpuAvatar = CpuAvatar();
    store.m_avatars = AvatarPool();
    store.m_nicks = NicknamePool();
    store.m_emojies = EmojiPictures();
}

}  // namespace fs::content
