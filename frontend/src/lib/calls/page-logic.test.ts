import { describe, expect, it } from 'vitest';
import { toCall, type CallRecord } from './calls-api';
import {
	canRejoin,
	closeDecision,
	deviceChoices,
	endTextKey,
	isRecordingOwner,
	megabytes,
	parseQuery,
	preferredKeep,
	saveErrorKey,
	shouldAnnounceAgain,
	shouldAnnounceLimitStop,
	shouldAutoRecord
} from './page-logic';

const ID = '0123abcd-0000-4000-8000-000000000001';
const q = (s: string) => parseQuery(new URLSearchParams(s));

describe('call page address', () => {
	it.each([
		[`id=${ID}&incoming=1&from=Marta&company=Rossi&mode=video`, 'incoming'],
		[`id=${ID}&mode=strange`, 'call'],
		[`id=${ID.toUpperCase()}`, 'none'],
		['id=../../etc', 'none'],
		['', 'none'],
		['recover=calls/abc-1.json', 'recover'],
		['recover=calls/../secret.json', 'none'],
		['recover=other/abc.json', 'none']
	])('%s gives the view %s', (search, view) => {
		expect(q(search).view).toBe(view);
	});

	it('keeps query texts as given and defaults the mode to audio', () => {
		expect(q(`id=${ID}&from=<b>x</b>`)).toEqual({
			view: 'call',
			id: ID,
			from: '<b>x</b>',
			company: '',
			mode: 'audio'
		});
	});
});

describe('call page decisions', () => {
	const call = (over: Partial<CallRecord> = {}) => ({
		...(toCall({ id: ID, createdBy: { id: 'staff' } }) as CallRecord),
		...over
	});

	it.each([
		[{ id: 'staff', team: true }, true],
		[{ id: 'staff', team: false }, false],
		[{ id: 'other', team: true }, false],
		[null, false]
	])('%o owns the recording: %s', (me, owner) => {
		expect(isRecordingOwner(me, call())).toBe(owner);
	});

	it.each([
		['missed', 'endedMissed', false],
		['cancelled', 'endedCancelled', false],
		['replaced', 'endedReplaced', true],
		['failed', 'endedFailed', true],
		['left', 'ended', false],
		[null, 'ended', false]
	] as const)('reason %s shows %s (rejoin %s)', (reason, key, rejoin) => {
		expect(endTextKey(reason)).toBe(key);
		expect(canRejoin(reason, call({ kind: 'ring' }))).toBe(rejoin);
	});

	it('offers rejoining a scheduled call unless cancelled', () => {
		expect(canRejoin('left', call({ kind: 'scheduled' }))).toBe(true);
		expect(canRejoin('cancelled', call({ kind: 'scheduled' }))).toBe(false);
	});

	it.each([
		[{ view: 'incoming', ringing: true, inCall: false, somethingToSave: false }, 'decline'],
		[{ view: 'call', ringing: false, inCall: true, somethingToSave: true }, 'ask'],
		[{ view: 'call', ringing: false, inCall: false, somethingToSave: true }, 'refuse'],
		[{ view: 'recover', ringing: false, inCall: false, somethingToSave: true }, 'close'],
		[{ view: 'call', ringing: false, inCall: false, somethingToSave: false }, 'close']
	] as const)('close request %o: %s', (input, decision) => {
		expect(closeDecision(input)).toBe(decision);
	});

	it.each([
		[9_940_000, 'en', '9.9'],
		[9_940_000, 'it', '9,9'],
		[12_400_000, 'en', '12'],
		[12_400_000, 'it', '12']
	])('%i bytes in %s read %s MB', (bytes, tag, text) => {
		expect(megabytes(bytes, tag)).toBe(text);
	});
});

describe('recording decisions', () => {
	const base = {
		owner: true,
		recorder: 'idle',
		stoppedByHand: false,
		phase: 'live',
		othersPresent: 1
	};
	it.each([
		[{}, true],
		[{ owner: false }, false],
		[{ othersPresent: 0 }, false],
		[{ stoppedByHand: true }, false],
		[{ phase: 'reconnecting' }, false],
		[{ recorder: 'stopped' }, false]
	])('auto-record with %j: %s', (over, expected) => {
		expect(shouldAutoRecord({ ...base, ...over })).toBe(expected);
	});

	it.each([
		['recording', false, false, true],
		['recording', true, false, false],
		['recording', false, true, false],
		['stopped', false, false, false]
	])(
		'recorder %s, named %s, announcing %s: announce again %s',
		(recorder, named, announcing, expected) => {
			expect(shouldAnnounceAgain({ recorder, recordingNamed: named, announcing })).toBe(expected);
		}
	);

	const limit = { limitReached: true, recorder: 'stopped', phase: 'live', announced: false };
	it.each([
		[{}, true],
		[{ limitReached: false }, false],
		// Still writing its last chunks: announcing now would be undone by the next state.
		[{ recorder: 'recording' }, false],
		[{ phase: 'reconnecting' }, true],
		[{ phase: 'ended' }, false],
		[{ announced: true }, false]
	])('after the limit with %j: announce the end %s', (over, expected) => {
		expect(shouldAnnounceLimitStop({ ...limit, ...over })).toBe(expected);
	});

	it.each([
		[true, false, 'video'],
		[true, true, 'audio'],
		[false, false, 'audio']
	] as const)('video %s, video failed %s: offers %s first', (hasVideo, failed, keep) => {
		expect(preferredKeep(hasVideo, failed)).toBe(keep);
	});

	it.each([
		[null, null],
		['no-analysis', 'noAnalysis'],
		['disk', 'diskFailed'],
		['quilo-api 500', 'saveFailed']
	])('error %s shows %s', (error, key) => expect(saveErrorKey(error)).toBe(key));
});

describe('devices panel', () => {
	const devices = [
		{ kind: 'audioinput', deviceId: 'default', label: 'Default - Headset' },
		{ kind: 'audioinput', deviceId: 'mic-2', label: '  ' },
		{ kind: 'videoinput', deviceId: 'cam-1', label: 'Front camera' },
		// Before permission the system lists devices without ids: nothing to choose.
		{ kind: 'audioinput', deviceId: '', label: '' },
		{ kind: 'audiooutput', deviceId: 'out-1', label: 'Speakers' }
	] as const;

	it.each([
		[
			'audioinput',
			[
				{ id: 'default', name: 'Default - Headset' },
				{ id: 'mic-2', name: 'System default' }
			]
		],
		['videoinput', [{ id: 'cam-1', name: 'Front camera' }]],
		['audiooutput', [{ id: 'out-1', name: 'Speakers' }]]
	] as const)('%s: %j', (kind, choices) => {
		expect(deviceChoices(devices, kind, 'System default')).toEqual(choices);
	});

	it('offers no speaker when the system lists no outputs', () => {
		expect(deviceChoices(devices.slice(0, 4), 'audiooutput', 'x')).toEqual([]);
	});
});
