// Small multistatus answers for the stand-in servers of the contacts tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/http_stand_in.h"

namespace kelv::test::dav {

// Builds CardDAV answers by joining strings: the property helpers give fragments, response wraps
// them in one propstat with status 200, multistatus adds the root that declares the d and card
// prefixes, and multi sends the whole as a 207 reply. Nothing is escaped, so text holding an
// ampersand or an angle bracket must already be valid XML.
inline std::string multistatus(std::string_view responses) {
  return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">)" +
         std::string(responses) + "</d:multistatus>";
}

inline std::string response(std::string_view href, std::string_view props) {
  return "<d:response><d:href>" + std::string(href) + "</d:href><d:propstat><d:prop>" + std::string(props) +
         "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

inline std::string principal(std::string_view href) {
  return "<d:current-user-principal><d:href>" + std::string(href) + "</d:href></d:current-user-principal>";
}

inline std::string home_set(std::string_view href) {
  return "<card:addressbook-home-set><d:href>" + std::string(href) + "</d:href></card:addressbook-home-set>";
}

// An empty name leaves the displayname element out altogether, so a reader sees a book with no
// name.
inline std::string book(std::string_view name = {}) {
  std::string s = "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>";
  if (!name.empty()) s += "<d:displayname>" + std::string(name) + "</d:displayname>";
  return s;
}

inline std::string card_data(std::string_view vcard) {
  return "<card:address-data>" + std::string(vcard) + "</card:address-data>";
}

inline std::string vcard(std::string_view fn, std::string_view email) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + std::string(fn) + "\r\nEMAIL:" + std::string(email) + "\r\nEND:VCARD\r\n";
}

// Empty responses still give a well-formed multistatus, one with no response in it.
inline StandInReply multi(std::string_view responses) {
  return reply(207, {{"Content-Type", "application/xml; charset=utf-8"}}, multistatus(responses));
}

}  // namespace kelv::test::dav
