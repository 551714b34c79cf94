import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QuoteEditorState, type EditorActions } from './editor-state.svelte';
import type { Notify } from './env';
import { PICK_MAX, PickerState } from './picker.svelte';
import { readQuote } from './types';

const base = () =>
	readQuote({
		id: 'q1',
		number: 7,
		year: 2025,
		status: 'draft',
		lines: [{ code: 'A', description: 'a', qty: 1, price: 10, discount: 0, vat: 22 }]
	});

let actions: { [K in keyof EditorActions]: ReturnType<typeof vi.fn> };
let notify: {
	success: ReturnType<typeof vi.fn<Notify['success']>>;
	error: ReturnType<typeof vi.fn<Notify['error']>>;
};
let order: string[];

function editor() {
	return new QuoteEditorState(
		base(),
		() => ({ prefix: 'P-', vat: 10 }),
		actions as unknown as EditorActions,
		notify,
		{
			saved: () => 'saved',
			fileSaved: () => 'file saved',
			show: () => 'Show',
			emptyPdf: () => 'empty'
		}
	);
}

beforeEach(() => {
	order = [];
	notify = { success: vi.fn(), error: vi.fn() };
	actions = {
		save: vi.fn(async () => (order.push('save'), true)),
		close: vi.fn(() => order.push('close')),
		duplicate: vi.fn(() => order.push('duplicate')),
		remove: vi.fn(async () => true),
		pdf: vi.fn(async () => (order.push('pdf'), new Uint8Array([37, 80, 68, 70]))),
		saveDownload: vi.fn(async (_b: Uint8Array, name: string) => `/home/u/Downloads/${name}`),
		reveal: vi.fn(async () => undefined)
	};
});

describe('leave guard', () => {
	it('runs at once when clean', () => {
		const e = editor();
		e.back();
		expect(order).toEqual(['close']);
		expect(e.leaveOpen).toBe(false);
	});

	it('holds the action while dirty: cancel keeps the changes, discard drops them and runs it', () => {
		const e = editor();
		e.copy.notes = 'changed';
		e.back();
		expect([e.leaveOpen, order]).toEqual([true, []]);
		e.leaveCancel();
		expect([e.leaveOpen, e.copy.notes, e.dirty]).toEqual([false, 'changed', true]);
		e.back();
		e.leaveDiscard();
		expect([e.copy.notes, e.dirty, order]).toEqual(['', false, ['close']]);
	});

	it('save and go on runs the action after a successful save only', async () => {
		const e = editor();
		e.copy.notes = 'changed';
		actions.save.mockResolvedValueOnce(false);
		e.back();
		await e.leaveSave();
		expect([e.leaveOpen, e.dirty]).toEqual([true, true]);
		expect(order).toEqual([]);
		await e.leaveSave();
		expect([e.leaveOpen, e.dirty, order]).toEqual([false, false, ['save', 'close']]);
	});

	it('duplicate hands over a snapshot taken when pressed', () => {
		const e = editor();
		e.copy.notes = 'as pressed';
		e.duplicate();
		e.copy.notes = 'later';
		e.leaveDiscard();
		expect(actions.duplicate.mock.calls[0]?.[0].notes).toBe('as pressed');
	});
});

describe('save, delete and PDF', () => {
	it('a second save while one runs is ignored', async () => {
		const e = editor();
		e.copy.notes = 'x';
		let finish!: (ok: boolean) => void;
		actions.save.mockReturnValueOnce(new Promise<boolean>((ok) => (finish = ok)));
		const first = e.save();
		expect(await e.save()).toBe(false);
		finish(true);
		expect(await first).toBe(true);
		expect(actions.save).toHaveBeenCalledTimes(1);
		expect(notify.success).toHaveBeenCalledWith('saved');
	});

	it('a failed delete keeps the confirmation open', async () => {
		const e = editor();
		e.askDelete();
		actions.remove.mockResolvedValueOnce(false);
		await e.confirmDelete();
		expect(e.deleteOpen).toBe(true);
		await e.confirmDelete();
		expect(e.deleteOpen).toBe(false);
	});

	it('PDF with unsaved changes saves first, then downloads under the quote name', async () => {
		const e = editor();
		e.copy.notes = 'x';
		await e.pdf();
		expect(order).toEqual(['save', 'pdf']);
		expect(actions.saveDownload.mock.calls[0]?.[1]).toBe('preventivo-P-7-2025.pdf');
		const [text, action] = notify.success.mock.calls.at(-1)!;
		expect(text).toBe('file saved');
		action?.run();
		expect(actions.reveal).toHaveBeenCalledWith('/home/u/Downloads/preventivo-P-7-2025.pdf');
	});

	it.each([
		['a failed save requests no PDF', () => actions.save.mockResolvedValueOnce(false), 0],
		['an empty PDF is not saved', () => actions.pdf.mockResolvedValueOnce(new Uint8Array()), 1],
		['a failed PDF is not saved', () => actions.pdf.mockRejectedValueOnce('quilo-api 502'), 1]
	])('%s', async (_name, arrange, pdfCalls) => {
		arrange();
		const e = editor();
		e.copy.notes = 'x';
		await e.pdf();
		expect(actions.pdf).toHaveBeenCalledTimes(pdfCalls);
		expect(actions.saveDownload).not.toHaveBeenCalled();
		expect(e.pdfRunning).toBe(false);
	});
});

describe('lines', () => {
	it('commits numbers, adds free and picked lines with the settings VAT, removes', () => {
		const e = editor();
		e.commit(0, 'qty', '1,5');
		e.commit(0, 'discount', '150');
		e.commit(5, 'qty', '3');
		e.addFreeLine();
		e.pick({ code: 'B', description: 'b', um: 'kg' }, 4.5);
		expect(e.copy.lines.map((l) => [l.code, l.qty, l.discount, l.um, l.price, l.vat])).toEqual([
			['A', 1.5, 100, '', 10, 22],
			['', 1, 0, '', 0, 10],
			['B', 1, 0, 'kg', 4.5, 10]
		]);
		e.removeLine(1);
		expect(e.copy.lines.map((l) => l.code)).toEqual(['A', 'B']);
		e.setStatus('sent');
		expect(e.copy.status).toBe('sent');
	});
});

describe('catalogue picker', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	const products = Array.from({ length: 20 }, (_, i) => ({ code: `P${i}` }));

	it('one letter searches nothing; two search after 200 ms; at most 12 shown', async () => {
		const search = vi.fn(async () => products);
		const p = new PickerState(search);
		p.input('d');
		await vi.advanceTimersByTimeAsync(500);
		expect(search).not.toHaveBeenCalled();
		p.input('di');
		await vi.advanceTimersByTimeAsync(199);
		expect(search).not.toHaveBeenCalled();
		p.input('div');
		await vi.advanceTimersByTimeAsync(199);
		expect(search).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(search.mock.calls).toEqual([['div']]);
		expect(p.results).toHaveLength(PICK_MAX);
		expect(p.listOpen).toBe(true);
	});

	it('a failed search shows nothing; going below two letters clears; blur closes later', async () => {
		const search = vi.fn().mockRejectedValueOnce(new Error('x')).mockResolvedValue(products);
		const p = new PickerState(search);
		p.input('ab');
		await vi.advanceTimersByTimeAsync(200);
		expect([p.results.length, p.listOpen]).toEqual([0, true]);
		p.input('abc');
		await vi.advanceTimersByTimeAsync(200);
		p.blur();
		await vi.advanceTimersByTimeAsync(149);
		expect(p.listOpen).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		expect(p.listOpen).toBe(false);
		p.focus();
		expect(p.listOpen).toBe(true);
		p.input('a');
		expect([p.results.length, p.listOpen]).toEqual([0, false]);
	});
});
