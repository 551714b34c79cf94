// Decisions of the call page: what its address asks for, who records, which
// end text shows, whether a close request may go through.
import { CALL_ID, type CallRecord } from './calls-api';
import { MANIFEST_PATH } from './recorder-files';
import type { EndReason } from './call-session.svelte';

export type PageQuery =
	| { view: 'recover'; recover: string }
	| {
			view: 'incoming' | 'call';
			id: string;
			from: string;
			company: string;
			mode: 'audio' | 'video';
	  }
	| { view: 'none' };

export function parseQuery(search: URLSearchParams): PageQuery {
	const recover = search.get('recover');
	if (recover !== null)
		return MANIFEST_PATH.test(recover) ? { view: 'recover', recover } : { view: 'none' };
	const id = search.get('id') ?? '';
	if (!CALL_ID.test(id)) return { view: 'none' };
	return {
		view: search.get('incoming') === '1' ? 'incoming' : 'call',
		id,
		from: search.get('from') ?? '',
		company: search.get('company') ?? '',
		mode: search.get('mode') === 'video' ? 'video' : 'audio'
	};
}

/** The staff member who created the call records it. */
export const isRecordingOwner = (
	me: { id: string; team: boolean } | null,
	call: CallRecord | null
): boolean => !!me && !!call && me.team && call.createdBy.id === me.id;

export type EndTextKey =
	'endedMissed' | 'endedCancelled' | 'endedReplaced' | 'endedFailed' | 'ended';

export function endTextKey(reason: EndReason | null): EndTextKey {
	switch (reason) {
		case 'missed':
			return 'endedMissed';
		case 'cancelled':
			return 'endedCancelled';
		case 'replaced':
			return 'endedReplaced';
		case 'failed':
			return 'endedFailed';
		default:
			return 'ended';
	}
}

/** Rejoining makes sense after a lost connection, elsewhere, or for a still-open appointment. */
export const canRejoin = (reason: EndReason | null, call: CallRecord | null): boolean =>
	reason === 'failed' ||
	reason === 'replaced' ||
	(call?.kind === 'scheduled' && reason !== 'cancelled');

export type CloseDecision = 'decline' | 'ask' | 'refuse' | 'close';

export function closeDecision(input: {
	view: PageQuery['view'];
	ringing: boolean;
	inCall: boolean;
	somethingToSave: boolean;
}): CloseDecision {
	if (input.ringing) return 'decline';
	if (input.inCall) return 'ask';
	if (input.somethingToSave && input.view !== 'recover') return 'refuse';
	return 'close';
}

/** Megabytes for the save form: one decimal below 10 MB, none from 10 MB. */
export function megabytes(bytes: number, tag: string): string {
	const mb = bytes / 1_000_000;
	const digits = mb < 10 ? 1 : 0;
	return new Intl.NumberFormat(tag, {
		minimumFractionDigits: digits,
		maximumFractionDigits: digits
	}).format(mb);
}

/** Initials for a tile without video: first letters of the first two words. */
export const initials = (name: string): string =>
	name
		.trim()
		.split(/\s+/)
		.slice(0, 2)
		.map((w) => w.charAt(0).toUpperCase())
		.join('');

/** The owner's page starts recording by itself once someone else is there. */
export function shouldAutoRecord(input: {
	owner: boolean;
	recorder: string;
	stoppedByHand: boolean;
	phase: string;
	othersPresent: number;
}): boolean {
	return (
		input.owner &&
		input.recorder === 'idle' &&
		!input.stoppedByHand &&
		input.phase === 'live' &&
		input.othersPresent > 0
	);
}

/**
 * While this page records, a call state that names nobody recording means the
 * others see no notice: announce again (once at a time).
 */
export const shouldAnnounceAgain = (input: {
	recorder: string;
	recordingNamed: boolean;
	announcing: boolean;
}): boolean => input.recorder === 'recording' && !input.recordingNamed && !input.announcing;

/**
 * A recording that stopped by itself at its limit is announced as over once,
 * after the recorder has really stopped: until then a state without the
 * notice would make the page announce the recording again.
 */
export const shouldAnnounceLimitStop = (input: {
	limitReached: boolean;
	recorder: string;
	phase: string;
	announced: boolean;
}): boolean =>
	input.limitReached &&
	input.recorder !== 'recording' &&
	input.phase !== 'ended' &&
	!input.announced;

/** What the save form offers first: the audio when there is no whole video. */
export const preferredKeep = (hasVideo: boolean, videoFailed: boolean): 'video' | 'audio' =>
	hasVideo && !videoFailed ? 'video' : 'audio';

/** The save form's error line. */
export function saveErrorKey(
	error: string | null
): 'noAnalysis' | 'diskFailed' | 'saveFailed' | null {
	if (!error) return null;
	if (error === 'no-analysis') return 'noAnalysis';
	if (error === 'disk') return 'diskFailed';
	return 'saveFailed';
}

export type DeviceKind = 'audioinput' | 'videoinput' | 'audiooutput';

/** The devices panel's choices of one kind: devices with an id, named by their label or the fallback. */
export const deviceChoices = (
	devices: readonly Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>[],
	kind: DeviceKind,
	unnamed: string
): { id: string; name: string }[] =>
	devices
		.filter((d) => d.kind === kind && d.deviceId !== '')
		.map((d) => ({ id: d.deviceId, name: d.label.trim() || unnamed }));
