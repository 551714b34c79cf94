import type { LocalizedText } from '$lib/texts';

export interface ReleaseNoteItem extends LocalizedText {
	it: string;
	en: string;
	/** Meant for the staff only. */
	admin?: boolean;
}

export interface ReleaseNote {
	version: string;
	/** Release day, year-month-day. */
	date: string;
	items: ReleaseNoteItem[];
}

/** Shown for a version none of whose notes the viewer may see. */
export const GENERIC_NOTE: ReleaseNoteItem = {
	it: 'Correzioni minori e aggiornamento delle dipendenze.',
	en: 'Minor bug fixes and dependency updates.'
};

/** The notes a viewer sees: staff notes only for the staff; an emptied record gets the generic note. */
export function notesFor(releases: readonly ReleaseNote[], isAdmin: boolean): ReleaseNote[] {
	return releases.map((release) => {
		const items = isAdmin ? release.items : release.items.filter((item) => !item.admin);
		return { ...release, items: items.length > 0 ? items : [GENERIC_NOTE] };
	});
}
