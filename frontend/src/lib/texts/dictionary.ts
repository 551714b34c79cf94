import type { it } from './it';

// The shape both dictionaries share. Each screen family adds its groups in
// families/<family>.it.ts and .en.ts; the compiler then refuses an English
// dictionary with a key missing.
export type Dictionary = typeof it;
export type Locale = 'it' | 'en';
