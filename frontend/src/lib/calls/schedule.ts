// Rules of the staff's call dialog and company call list: appointment times,
// which calls show, when they can be joined, the contacts chosen at once.
import type { CallRecord, Contact } from './calls-api';

const HOURS_3 = 10_800_000;
const MINUTES_15 = 900_000;
/** The caller plus three others: four people in all. */
export const MAX_INVITEES = 3;

/**
 * The local date and time of a day field ("2026-05-04") and a time text, in
 * whole seconds; null when either is missing or not a real date. The dialog
 * takes two-digit hours only; moving takes one or two.
 */
export function parseWhen(day: string, time: string, looseHour = false): number | null {
	const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
	const t = (looseHour ? /^(\d{1,2}):(\d{2})$/ : /^(\d{2}):(\d{2})$/).exec(time);
	if (!d || !t) return null;
	const [y, mo, da, h, mi] = [d[1], d[2], d[3], t[1], t[2]].map(Number) as [
		number,
		number,
		number,
		number,
		number
	];
	const at = new Date(y, mo - 1, da, h, mi, 0, 0);
	const real =
		at.getFullYear() === y &&
		at.getMonth() === mo - 1 &&
		at.getDate() === da &&
		at.getHours() === h &&
		at.getMinutes() === mi;
	return real ? Math.floor(at.getTime() / 1000) : null;
}

/** The day and time fields of an appointment, in local time. */
export function fieldsOf(seconds: number): { day: string; time: string } {
	const at = new Date(seconds * 1000);
	const two = (n: number) => String(n).padStart(2, '0');
	return {
		day: `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`,
		time: `${two(at.getHours())}:${two(at.getMinutes())}`
	};
}

/**
 * Live calls, and appointments still waiting (status "scheduled") that are
 * ahead or less than three hours past. A cancelled or ended appointment keeps
 * its kind, so the kind alone would bring it back.
 */
export function shownCalls(calls: readonly CallRecord[], nowMs: number): CallRecord[] {
	return calls.filter(
		(c) =>
			c.status === 'live' ||
			(c.status === 'scheduled' && c.scheduledAt !== null && c.scheduledAt * 1000 > nowMs - HOURS_3)
	);
}

/** Only an appointment that has not started, ended or been cancelled can be moved or cancelled. */
export const movable = (call: CallRecord): boolean => call.status === 'scheduled';

/** Live, or the appointment starts within a quarter of an hour (or has started). */
export const joinable = (call: CallRecord, nowMs: number): boolean =>
	call.status === 'live' ||
	(call.scheduledAt !== null && call.scheduledAt * 1000 - nowMs < MINUTES_15);

/** The staff member's own contact id: the part of `customerId` after its last "/". */
export const ownContactId = (customerId: unknown): string =>
	typeof customerId === 'string' ? customerId.slice(customerId.lastIndexOf('/') + 1) : '';

/** The contacts offered (without the caller) and those chosen at once. */
export function dialogContacts(
	people: readonly Contact[],
	ownId: string
): { offered: Contact[]; chosen: string[] } {
	const offered = people.filter((p) => !ownId || ownContactId(p.id) !== ownId);
	const customers = offered.filter((p) => !p.team);
	const chosen =
		customers.length >= 1 && customers.length <= MAX_INVITEES ? customers.map((p) => p.id) : [];
	return { offered, chosen };
}

export interface DialogInput {
	chosen: readonly string[];
	when: 'now' | 'later';
	day: string;
	time: string;
	busy: boolean;
}

export const tooMany = (chosen: readonly string[]): boolean => chosen.length > MAX_INVITEES;

export const canSend = (input: DialogInput): boolean =>
	input.chosen.length > 0 &&
	!tooMany(input.chosen) &&
	!input.busy &&
	(input.when === 'now' || parseWhen(input.day, input.time) !== null);
