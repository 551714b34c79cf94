import { describe, expect, it } from 'vitest';
import { GENERIC_NOTE, notesFor } from './release-notes';
import { RELEASES } from './release-notes.data';

describe('release notes', () => {
	it('has 53 versions newest first with 138 notes, 39 of them for the staff', () => {
		expect(RELEASES).toHaveLength(53);
		expect(RELEASES[0]!.version).toBe('0.0.53');
		expect(RELEASES.at(-1)!.version).toBe('0.0.1');
		const notes = RELEASES.flatMap((r) => r.items);
		expect(notes).toHaveLength(138);
		expect(notes.filter((n) => n.admin)).toHaveLength(39);
		for (const r of RELEASES) expect(r.date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
	});

	it('a customer sees only the generic note for 0.0.53; the staff see its staff notes', () => {
		const forCustomer = notesFor(RELEASES, false);
		expect(forCustomer[0]!.items).toEqual([GENERIC_NOTE]);
		expect(forCustomer.flatMap((r) => r.items).some((n) => n.admin)).toBe(false);
		const forStaff = notesFor(RELEASES, true);
		expect(forStaff[0]!.items[0]).toMatchObject({ admin: true });
	});
});
