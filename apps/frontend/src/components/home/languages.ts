// The document languages the interface offers, in the order it always shows them.
import type { Language, Template } from "../../lib/types";

export interface LanguageOption {
  code: Language;
  native: string;
  english: string;
  rtl: boolean;
}

export const languageOptions: readonly LanguageOption[] = [
  { code: "ar", native: "العربية", english: "Arabic", rtl: true },
  { code: "fr", native: "Français", english: "French", rtl: false },
  { code: "en", native: "English", english: "English", rtl: false },
];

export function nativeLanguageName(code: string): string {
  return languageOptions.find((option) => option.code === code)?.native ?? code;
}

/** The main languages a template offers: every language when one variant fits any language. */
export function availableLanguages(template: Template): Language[] {
  if (template.variants.some((variant) => variant.language === null)) {
    return languageOptions.map((option) => option.code);
  }
  return languageOptions
    .map((option) => option.code)
    .filter((code) => template.variants.some((variant) => variant.language === code));
}
