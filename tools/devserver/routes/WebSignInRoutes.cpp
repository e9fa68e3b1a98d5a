// The game's web sign-in as a browser sees it:
//   GET  authPage          the form (login, password), or, for a browser that
//                          has just signed in, a redirect to the result page
//   POST authPage          signs the account in: a session cookie and a
//                          redirect to the OAuth success page; a wrong login
//                          or password shows the form again
//   GET  oauthSuccess      the page a sign-in passes through; the launcher's
//                          web view goes back to authPage from it
//   GET  /mobile/auth.html the result page; its query carries shard, level,
//                          auser and asess (and uid when the account has one)
// With --web-auto-sign-in the form submits itself for that account.
#include <string>

#include "../DevServer.h"
#include "SignInState.h"
#include "platform/values/Url.h"

namespace vorn::devserver {

namespace {

// Set by the POST of the form, read and deleted by the GET of the same page; the value is a
// session id, not the account's token.
constexpr const char* kCookie = "vz_signin";
constexpr const char* kResultPage = "/mobile/auth.html";

// Both kinds of quote are replaced too, so the result fits inside an attribute value as well as
// between tags: a"b becomes a&quot;b. Going byte by byte leaves UTF-8 text whole, since the bytes
// of its longer characters never equal one of these five.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The first field of that name wins. A missing field and an empty one look the same to the caller:
// both give an empty string.
std::string field(const FormFields& fields, const std::string& name) {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return {};
}

// Walks the header piece by piece between semicolons. For "a=1; vz_signin=abc" the pieces are
// "a=1" and " vz_signin=abc"; the second loses its leading space, matches, and gives "abc". No
// header, or no such cookie, gives an empty string.
std::string cookie(const httplib::Request& req, const std::string& name) {
  std::string header = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string piece = header.substr(at, end - at);
    auto first = piece.find_first_not_of(' ');
    if (first != std::string::npos) piece = piece.substr(first);
    // rfind with position 0 tests the beginning of the piece alone. The "=" belongs to the test,
    // so a cookie named vz_signin2 is not taken for vz_signin.
    if (piece.rfind(name + "=", 0) == 0) return piece.substr(name.size() + 1);
    // After the last piece this is one past the header's size, which ends the loop.
    at = end + 1;
  }
  return {};
}

const char* kStyle =
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font-family:'Open Sans',sans-serif;background:linear-gradient(#24364a,#101820);color:#eef3f8}"
    ".card{background:#2c4258;padding:32px 40px;border-radius:14px;width:320px;box-shadow:0 10px 30px rgba(0,0,0,.5)}"
    "h1{margin:0 0 18px;font-size:28px;text-align:center;letter-spacing:3px;color:#ffc23a}"
    "label{display:block;margin:14px 0 6px;font-size:14px}"
    "input{width:100%;box-sizing:border-box;padding:10px 12px;font-size:17px;border:0;border-radius:7px}"
    "button{margin-top:22px;width:100%;padding:12px;font-size:19px;font-weight:bold;border:0;border-radius:7px;"
    "background:#ffb020;color:#2a1a00}"
    ".error{color:#ff8c8c;min-height:1.3em;margin:12px 0 0;text-align:center}"
    "a{color:#ffc23a}";

// Title and body go in as they are, markup included; a caller that puts variable text into them
// has to pass it through escapeHtml first.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         title + "</title><style>" + kStyle + "</style></head><body>" + body + "</body></html>";
}

// A failed sign-in gets its login back in the field, while the password field is always sent
// empty. The login, the error and the form's address are escaped here, so callers pass plain text.
std::string formPage(const SignInState& state, const std::string& login, const std::string& error, bool autoSubmit) {
  std::string body = "<form class=\"card\" id=\"signin\" method=\"post\" action=\"" + escapeHtml(state.authPage) +
                     "\"><h1>VORNZONE</h1>"
                     "<label for=\"login\">Логин</label>"
                     "<input id=\"login\" name=\"login\" autocomplete=\"username\" value=\"" +
                     escapeHtml(login) +
                     "\">"
                     "<label for=\"password\">Пароль</label>"
                     "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\">"
                     "<button id=\"signin-button\" type=\"submit\">Войти</button>"
                     "<p class=\"error\" id=\"error\">" +
                     escapeHtml(error) + "</p>";
  // The hidden field has to stand inside the form to be posted with it, which is why each branch
  // writes the closing tag itself. The script submits the form 300 ms after the page has loaded.
  if (autoSubmit)
    body += "<input type=\"hidden\" name=\"auto\" value=\"1\"></form>"
            "<script>addEventListener('load',function(){setTimeout(function(){"
            "document.getElementById('signin').submit();},300);});</script>";
  else
    body += "</form>";
  return page("VornZone: вход", body);
}

// The same address answers with the form or with a redirect depending on the cookie, so no-store
// keeps the browser from showing an earlier answer again.
void html(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(text, "text/html; charset=utf-8");
}

void redirect(httplib::Response& res, int status, const std::string& location) {
  res.status = status;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
  res.set_content("", "text/plain");
}

}  // namespace

// The route paths are read from the state once, here. Changing authPage or oauthSuccess afterwards
// would alter the links and redirects but not the routes, so both must be set before this call.
// Each handler that needs the state holds a share of it and keeps it alive.
void installWebSignIn(httplib::Server& server, const std::shared_ptr<SignInState>& state) {
  server.Get(state->authPage, [state](const httplib::Request& req, httplib::Response& res) {
    if (auto id = cookie(req, kCookie); !id.empty()) {
      // Taking the session ends it, so loading the page a second time shows the form. A missing
      // cookie, an unknown session and a token without an account all fall through to the form
      // below.
      if (auto token = state->takeSession(id)) {
        if (const Account* account = state->accounts.byToken(*token)) {
          AccountStanding s = standingOf(*state, *account);
          using platform::urlEncodeComponent;
          // Max-Age=0 makes the browser drop the cookie. The path must equal the one it was set
          // with, or the browser would treat this as a different cookie and keep the old one.
          res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
          // The texts are URL-encoded so that a '&' or '=' in them cannot split the query; the
          // level is a number and needs none. For level 7 and no uid the query holds shard,
          // level=7, auser and asess, and the uid parameter is left out rather than sent empty.
          return redirect(res, 302,
                          std::string(kResultPage) + "?shard=" + urlEncodeComponent(s.shard) +
                              "&level=" + std::to_string(s.level) + "&auser=" + urlEncodeComponent(account->auser) +
                              "&asess=" + urlEncodeComponent(account->asess) +
                              (account->uid.empty() ? std::string() : "&uid=" + urlEncodeComponent(account->uid)));
        }
      }
    }
    html(res, 200, formPage(*state, {}, {}, !state->autoSignIn.empty()));
  });

  server.Post(state->authPage, [state](const httplib::Request& req, httplib::Response& res) {
    FormFields f = formFields(req);
    const Account* account = nullptr;
    // The hidden field counts just when an automatic account is configured. A form posted without
    // it is checked by login and password even then.
    if (!state->autoSignIn.empty() && field(f, "auto") == "1")
      account = state->accounts.byLoginName(state->autoSignIn);
    else
      account = state->accounts.byLogin(field(f, "login"), field(f, "password"));
    // The last argument is false even in automatic mode: if the configured account does not exist,
    // a form that submitted itself again would loop without end.
    if (!account) return html(res, 200, formPage(*state, field(f, "login"), "Неверный логин или пароль", false));
    // The browser gets the session id while the token stays in the state. Without Max-Age the
    // cookie lasts as long as the browser session, and HttpOnly hides it from page scripts.
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=" + state->openSession(account->token) + "; Path=/; HttpOnly; SameSite=Lax");
    // 303 makes the browser fetch the next page with GET, so reloading that page does not post the
    // password again.
    redirect(res, 303, state->oauthSuccess);
  });

  // The session is left untouched here; it is spent when the browser follows the link, or is led
  // back, to authPage.
  server.Get(state->oauthSuccess, [state](const httplib::Request&, httplib::Response& res) {
    html(res, 200,
         page("VornZone: вход выполнен", "<div class=\"card\"><h1>VORNZONE</h1><p>Вход выполнен.</p><p><a href=\"" +
                                             escapeHtml(state->authPage) + "\">Продолжить</a></p></div>"));
  });

  // The page is the same whatever the query says: the values are there for whoever reads the
  // address, not for this handler.
  server.Get(kResultPage, [](const httplib::Request&, httplib::Response& res) {
    html(res, 200, page("VornZone", "<div class=\"card\"><h1>VORNZONE</h1><p>Возвращаемся в игру…</p></div>"));
  });
}

}  // namespace vorn::devserver
