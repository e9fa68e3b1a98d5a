/*
 * Builds the form's pieces when it joins the stage, sets them at fixed places and turns a Play
 * press into one CreateEvent. The pieces keep their own choices; the form reads them only at the
 * press, once the name and the rules both report success, and shifts their zero-based indices to
 * the numbers the request uses. Disposal is final: a form put back on the stage afterwards stays
 * empty.
 */
#include "signin/create/CreateView.h"

#include "platform/display/DropShadowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/MouseEvent.h"
#include "platform/log/DebugConsole.h"
#include "signin/create/CreateEvent.h"
#include "signin/create/CreatePictures.h"

namespace vorn::signin {

using platform::Event;

namespace {

constexpr double PAD = 20;
// 20 + 356 + 20 = 396: the right-hand column starts one gap past the nickname field.
constexpr double RIGHT_X = PAD + InputNameGroup::WIDTH + 20;
constexpr double NAME_Y = 12;
constexpr double CHOICES_Y = 128;
constexpr double PLAY_Y = 406;
constexpr double RULES_Y = 482;

}  // namespace

CreateView::CreateView(std::string publicWebHost, platform::BundleManager& bundles)
    : publicWebHost_(std::move(publicWebHost)), bundles_(bundles) {
  listeners_.listen(*this, Event::ADDED_TO_STAGE, [this](Event&) { build(); });
}

CreateView::~CreateView() = default;

void CreateView::build() {
  // The stage event comes again each time the form is put back, and a second pass would add a
  // second set of pieces.
  if (built_ || disposed_) return;
  built_ = true;

  panel_ = std::make_shared<platform::Shape>();
  auto& g = panel_->graphics();
  platform::Matrix box;
  // The quarter turn makes the gradient run from top to bottom instead of from left to right.
  box.createGradientBox(WIDTH, HEIGHT, M_PI / 2);
  g.lineStyle(1, 0xFFFFFF, 0.9);
  g.beginGradientFill("linear", {0xFFFFFF, 0xEDE6DA}, {0.9, 0.84}, {0, 255}, box);
  g.drawRoundRect(0, 0, WIDTH, HEIGHT, 16, 16);
  g.endFill();
  panel_->setFilters({std::make_shared<platform::DropShadowFilter>(6, 90, 0x000000, 0.55, 18, 18, 1, 2)});
  addChild(panel_);

  name_ = std::make_shared<InputNameGroup>(bundles_);
  name_->setX(PAD);
  name_->setY(NAME_Y);

  fraction_ = FractionGroup::create();
  fraction_->setX(PAD);
  fraction_->setY(CHOICES_Y);

  avatar_ = AvatarGroup::create();
  // The two columns sit in the middle of the right-hand side.
  double avatarsWidth = 2 * CreatePictures::AVATAR_SIZE + AvatarGroup::COLUMN_GAP;
  avatar_->setX(RIGHT_X + (ServerGroup::WIDTH - avatarsWidth) / 2);
  avatar_->setY(CHOICES_Y);

  server_ = ServerGroup::create();
  server_->setX(RIGHT_X);
  // 12 + 34 = 46, level with the nickname's input and not with its caption.
  server_->setY(NAME_Y + InputNameGroup::FIELD_Y);

  play_ = std::make_shared<PlayButton>();
  play_->setX((WIDTH - PlayButton::WIDTH) / 2);
  play_->setY(PLAY_Y);

  rules_ = std::make_shared<RulesView>(publicWebHost_);
  rules_->setX(play_->x() + 4);
  rules_->setY(RULES_Y);

  addChild(name_);
  addChild(fraction_);
  addChild(avatar_);
  addChild(play_);
  addChild(rules_);
  // Last, so the open list covers the avatars under it.
  addChild(server_);

  listeners_.listen(*play_, platform::MouseEvent::CLICK, [this](Event&) { playHandler(); });
}

void CreateView::playHandler() {
  if (!name_ || !name_->success() || !rules_->success()) {
    platform::DebugConsole::write(NOT_READY);
    return;
  }
  CreateEvent create;
  std::uint32_t avatar = avatar_->currentId();
  create.fraction = fraction_->currentId() + 1;
  // Indices 0 to 2 become 1 to 3, and 3 to 5 become 9 to 11; index 4 is sent as 10 with sex "f".
  create.avatar = avatar < 3 ? avatar + 1 : avatar + 6;
  create.sex = avatar < 3 ? "m" : "f";
  create.server = server_->currentId() + 1;
  create.nick = name_->nick();
  dispatchEvent(create);
}

void CreateView::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Goes first, so that neither a stage event nor a click can reach the form while its pieces are
  // being taken apart.
  listeners_.reset();
  auto takeOff = [this](const std::shared_ptr<platform::DisplayObject>& piece) {
    if (piece && piece->parent() == this) removeChild(piece);
  };
  if (name_) name_->dispose();
  if (server_) server_->dispose();
  if (fraction_) fraction_->dispose();
  if (avatar_) avatar_->dispose();
  if (play_) play_->dispose();
  if (rules_) rules_->dispose();
  for (const std::shared_ptr<platform::DisplayObject>& piece :
       std::initializer_list<std::shared_ptr<platform::DisplayObject>>{panel_, name_, server_, fraction_, avatar_, play_,
                                                                         rules_})
    takeOff(piece);
  panel_.reset();
  name_.reset();
  server_.reset();
  fraction_.reset();
  avatar_.reset();
  play_.reset();
  rules_.reset();
}

}  // namespace vorn::signin
