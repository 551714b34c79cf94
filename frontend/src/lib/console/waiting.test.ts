import { describe, expect, it, vi } from 'vitest';
import { isOld, waitingLabel, waitingRows } from './waiting';
import { WaitingList } from './waiting-list.svelte';

const kinds = {
	request: 'Request',
	feedback: 'Open issue',
	answer: 'Answer to read',
	question: 'Q'
};

const answer = () => ({
	threads: [
		{ thread: '7', company: '42', companyName: 'Rossi', subject: 'Form broken', waitingSince: 300 },
		{ thread: 8, company: 310, companyName: 'Bianchi', subject: 'Hosting', waitingSince: 100 }
	],
	items: [
		{
			item: '7',
			company: '42',
			companyName: 'Rossi',
			instance: 'sf-1',
			kind: 'feedback',
			where: 'Home · <b>Header</b>',
			title: 'Blurry logo',
			waitingSince: 200
		},
		{
			item: 'q',
			company: '42',
			companyName: 'Rossi',
			instance: 'x',
			kind: 'odd',
			where: 'W',
			title: '',
			waitingSince: 300
		}
	]
});

describe('waiting rows', () => {
	it('one row per thread and item, oldest first, ties in answer order', () => {
		const rows = waitingRows(answer());
		expect(rows.map((r) => [r.key, r.ref, r.since])).toEqual([
			['t-8', 'thread:8', 100],
			['i-7', 'item:7', 200],
			['t-7', 'thread:7', 300],
			['i-q', 'item:q', 300]
		]);
		expect(rows[0]!.target).toEqual({ type: 'thread', company: '310', thread: '8' });
		expect(rows[1]!.target).toEqual({ type: 'item', company: '42', instance: 'sf-1' });
		expect(rows.map((r) => waitingLabel(r, kinds))).toEqual([
			'Request',
			'Open issue · Home · <b>Header</b>',
			'Request',
			'W'
		]);
	});

	it.each([
		['no company', { company: '' }],
		['no id', { thread: undefined, item: undefined }],
		['age as text', { waitingSince: '100' }],
		['age not finite', { waitingSince: Number.NaN }],
		['an object for the id', { thread: {}, item: {} }]
	])('an entry with %s is skipped', (_name, change) => {
		const a = answer();
		a.threads = [{ ...a.threads[0]!, ...change } as never];
		a.items = [{ ...a.items[0]!, ...change } as never];
		expect(waitingRows(a)).toEqual([]);
		expect(waitingRows({ threads: [null, 5, 'x'], items: [[]] })).toEqual([]);
	});

	it.each([
		[86_400, false],
		[86_401, true],
		[0, false]
	])('waiting %s s is highlighted: %s', (age, old) => {
		expect(isOld(1_000_000 - age, 1_000_000)).toBe(old);
	});
});

function list(options: { set?: (c: string, r: string, p: boolean) => Promise<void> } = {}) {
	const undos: (() => void)[] = [];
	const deps = {
		waiting: vi.fn(async () => answer()),
		set: vi.fn(options.set ?? (async () => {})),
		parked: vi.fn((undo: () => void) => void undos.push(undo)),
		failed: vi.fn()
	};
	return { list: new WaitingList(deps), deps, undos };
}

describe('parking from the waiting list', () => {
	it('removes the row at once, toasts with undo, and the undo puts every row back in order', async () => {
		const { list: l, deps, undos } = list();
		await l.load();
		const before = l.rows.map((r) => r.key);
		const parking = l.park(l.rows[1]!);
		expect(l.rows.map((r) => r.key)).toEqual(['t-8', 't-7', 'i-q']);
		await parking;
		expect(deps.set).toHaveBeenLastCalledWith('42', 'item:7', true);
		// A second park meanwhile stays parked when the first is undone.
		await l.park(l.rows[0]!);
		undos[0]!();
		await vi.waitFor(() => expect(deps.set).toHaveBeenCalledWith('42', 'item:7', false));
		await vi.waitFor(() => expect(l.rows.some((r) => r.key === 'i-7')).toBe(true));
		expect(l.rows.map((r) => r.key)).toEqual(before.filter((k) => k !== 't-8'));
	});

	it('a failed park puts the row back and shows the failure', async () => {
		const error = new Error('Not yours');
		const { list: l, deps } = list({ set: async () => Promise.reject(error) });
		await l.load();
		const before = l.rows.map((r) => r.key);
		await l.park(l.rows[2]!);
		expect(l.rows.map((r) => r.key)).toEqual(before);
		expect(deps.failed).toHaveBeenCalledWith(error);
		expect(deps.parked).not.toHaveBeenCalled();
	});

	it('a failed undo shows the failure and leaves the row out', async () => {
		const error = new Error('Server says no');
		const set = vi.fn(async (_c: string, _r: string, parked: boolean) => {
			if (!parked) throw error;
		});
		const { list: l, deps, undos } = list({ set });
		await l.load();
		await l.park(l.rows[0]!);
		undos[0]!();
		await vi.waitFor(() => expect(deps.failed).toHaveBeenCalledWith(error));
		expect(l.rows.map((r) => r.key)).toEqual(['i-7', 't-7', 'i-q']);
	});

	it('a thread and an item with the same numeric id park independently', async () => {
		const { list: l, deps } = list();
		await l.load();
		await l.park(l.rows.find((r) => r.key === 't-7')!);
		expect(l.rows.map((r) => r.key)).toEqual(['t-8', 'i-7', 'i-q']);
		await l.park(l.rows.find((r) => r.key === 'i-7')!);
		expect(deps.set.mock.calls.map((c) => c[1])).toEqual(['thread:7', 'item:7']);
	});

	it('a failed load gives an empty list', async () => {
		const { list: l, deps } = list();
		deps.waiting.mockRejectedValueOnce(new Error('down'));
		await l.load();
		expect(l.rows).toEqual([]);
		expect(l.loaded).toBe(true);
	});
});
