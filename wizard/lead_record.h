// What a lead keeps besides its readable columns: its reference, and the
// JSON document of its contact details that the pages seal
// (wizard/leads.h) and korvan-db opens. Apart from the store, so that
// korvan-db reads leads without the valuation the pages store them with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wizard {

// `size` bytes from the system's random source (getrandom), for the
// references and the forms' tokens. Throws std::runtime_error when none
// can be had.
void LeadRandomBytes(unsigned char* bytes, size_t size);

// A lead's reference: 10 characters of an alphabet without 0, 1, I and O,
// which are easily read as each other.
std::string NewLeadRef();
bool IsLeadRef(std::string_view text);

// The sealed part of a lead: the contact details and the free text, as one
// JSON document.
struct LeadContact {
  std::string name, email, phone, vin, comment, contact;
};
std::string LeadContactDocument(const LeadContact& contact);
// Nothing for a text that is not such a document.
std::optional<LeadContact> LeadContactOfDocument(std::string_view document);

}  // namespace wizard
