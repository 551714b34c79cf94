// Names as the app shows them: initials, first names, module names.
import type { ModuleEntry } from '$lib/account/catalogue';
import { texts } from '$lib/texts';

/** Initials of a person: first letters of the first and last word, "#" with no word. */
export function personInitials(name: unknown): string {
	const words = (typeof name === 'string' ? name : '')
		.replace(/[^\p{L}\s]/gu, ' ')
		.split(/\s+/)
		.filter(Boolean);
	if (words.length === 0) return '#';
	const first = [...words[0]!][0]!;
	const last = words.length > 1 ? [...words[words.length - 1]!][0]! : '';
	return (first + last).toUpperCase();
}

/** Initials of the signed-in user: the first two parts split on blanks, "@" and ".". */
export function accountInitials(name: string): string {
	return name
		.split(/[\s@.]+/)
		.filter(Boolean)
		.slice(0, 2)
		.map((part) => [...part][0]!.toUpperCase())
		.join('');
}

/** The letter of a company tile: its first letter or digit, "?" when there is none. */
export function companyLetter(name: unknown): string {
	const m = /[\p{L}\p{N}]/u.exec(typeof name === 'string' ? name : '');
	return m ? m[0].toUpperCase() : '?';
}

/** The name the greeting uses: the part before the first blank, unless the name is the e-mail. */
export function firstName(account: { name: string; email: string }): string {
	if (account.name === account.email) return '';
	return account.name.trim().split(/\s+/)[0] ?? '';
}

/** A module's name: its label, else the catalogue's. */
export const moduleName = (entry: Pick<ModuleEntry, 'id' | 'label'>): string =>
	entry.label ? entry.label : texts.t.modules[entry.id].name;
