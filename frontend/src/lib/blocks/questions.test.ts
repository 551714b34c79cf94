import { describe, expect, it, vi } from 'vitest';
import { en } from '$lib/texts/en';
import { it as itTexts } from '$lib/texts/it';
import {
	actionBody,
	addChoices,
	AnswerFiles,
	firstTab,
	notifyCounts,
	overlay,
	readNotify,
	readQuestion,
	showsBlocking,
	statusPill,
	tabQuestions,
	type Question
} from './questions';
import type { BlockItem } from './types';

let n = 0;
const q = (data: Record<string, unknown>, createdAt = 100, updatedAt = createdAt): Question =>
	readQuestion({
		id: `q${++n}`,
		data,
		position: 0,
		authorRole: data.source === 'client' ? 'client' : 'admin',
		authorCustomerId: null,
		createdAt,
		updatedAt
	} as BlockItem);

describe('order, filters and the first tab', () => {
	it('blocking first, then oldest; closed and withdrawn newest change first', () => {
		const a = q({ question: 'a' }, 10);
		const b = q({ question: 'b', blocking: true }, 30);
		const c = q({ question: 'c' }, 20);
		const d = q({ question: 'd', status: 'closed' }, 1, 50);
		const e = q({ question: 'e', status: 'withdrawn' }, 2, 60);
		const all = [a, b, c, d, e];
		expect(tabQuestions(all, 'open').map((x) => x.question)).toEqual(['b', 'a', 'c']);
		expect(tabQuestions(all, 'closed').map((x) => x.question)).toEqual(['e', 'd']);
	});

	it.each([
		[
			'an answer to read',
			[{ status: 'answered' }, { source: 'client' }, { status: 'draft' }],
			'answered'
		],
		['an open client question', [{ source: 'client' }, { status: 'draft' }], 'open'],
		['drafts only', [{ status: 'draft' }, { status: 'closed' }], 'drafts'],
		['nothing special', [{ status: 'open' }], 'open']
	] as const)('staff start on %s', (_n, list, want) => {
		expect(
			firstTab(
				list.map((d) => q({ ...d })),
				'admin'
			)
		).toBe(want);
		expect(
			firstTab(
				list.map((d) => q({ ...d })),
				'client'
			)
		).toBe('open');
	});

	it.each([
		[{ status: 'draft' }, 'admin', 'draft', 'neutral'],
		[{}, 'admin', 'open', 'warn'],
		[{ status: 'answered' }, 'client', 'answered', 'ok'],
		[{ status: 'closed' }, 'client', 'closed', 'neutral'],
		[{ status: 'closed', source: 'client' }, 'client', 'closed', 'ok'],
		[{ status: 'withdrawn' }, 'admin', 'withdrawn', 'neutral'],
		[{ source: 'client' }, 'admin', 'waitingTeam', 'warn'],
		[{ source: 'client' }, 'client', 'waitingTeam', 'neutral']
	] as const)('tone of %j for %s', (data, role, text, tone) => {
		expect(statusPill(q({ ...data }), role)).toEqual({ text, tone });
	});

	it('the blocking mark shows on open and draft questions, not closed ones', () => {
		expect(showsBlocking(q({ blocking: true, status: 'draft' }))).toBe(true);
		expect(showsBlocking(q({ blocking: true }))).toBe(true);
		expect(showsBlocking(q({ blocking: true, status: 'closed' }))).toBe(false);
	});
});

describe('the choices field', () => {
	it.each([
		['one typed', ['Sì'], 'No', ['Sì', 'No']],
		[
			'three pasted lines, one already there',
			['Sì'],
			'Rosso\n\nSì\r\nVerde \n  Blu',
			['Sì', 'Rosso', 'Verde', 'Blu']
		],
		['blank', ['Sì'], '   ', ['Sì']],
		['duplicate', ['Sì'], ' Sì ', ['Sì']]
	])('%s', (_n, before, typed, want) => {
		expect(addChoices(before, typed)).toEqual(want);
	});
});

describe('actions shown at once', () => {
	const ctx = (role: 'admin' | 'client') => ({ role, now: '2025-03-09T10:00:00Z', me: null });
	const staffQ = q({ question: 'x', status: 'open', choices: ['A', 'B'] });
	const clientQ = q({ question: 'y', source: 'client', answer: { text: 'old', by: 'quilo' } });

	it.each([
		[
			'client answers',
			staffQ,
			{ action: 'answer', text: 'ok', choice: 'A', files: [{ id: 'f', name: 'n' }] },
			'client',
			{
				status: 'answered',
				answer: {
					text: 'ok',
					choice: 'A',
					at: '2025-03-09T10:00:00Z',
					by: 'client',
					files: [{ id: 'f', name: 'n' }],
					author: null
				}
			}
		],
		[
			'staff answers a client question',
			clientQ,
			{ action: 'answer', text: 'done' },
			'admin',
			{
				status: 'closed',
				answer: {
					text: 'done',
					choice: null,
					at: '2025-03-09T10:00:00Z',
					by: 'quilo',
					files: [],
					author: null
				},
				earlier: [{ text: 'old', by: 'quilo' }]
			}
		],
		['send', staffQ, { action: 'send' }, 'admin', { status: 'open' }],
		[
			'close with a note',
			staffQ,
			{ action: 'close', text: 'thanks' },
			'admin',
			{
				status: 'closed',
				replies: [{ at: '2025-03-09T10:00:00Z', by: 'quilo', text: 'thanks', author: null }]
			}
		],
		['reopen without a note', staffQ, { action: 'reopen' }, 'admin', { status: 'open' }],
		[
			'client withdraws',
			clientQ,
			{ action: 'withdraw', text: 'no' },
			'client',
			{
				status: 'withdrawn',
				replies: [{ at: '2025-03-09T10:00:00Z', by: 'client', text: 'no', author: null }]
			}
		],
		['edit changes nothing shown', clientQ, { action: 'edit', files: [] }, 'client', {}]
	] as const)('%s', (_n, question, body, role, want) => {
		expect(overlay(question, { ...body }, ctx(role))).toEqual(want);
	});

	it('a note goes in the body only when typed', () => {
		expect(actionBody('close', '  ')).toEqual({ action: 'close' });
		expect(actionBody('close', ' ok ')).toEqual({ action: 'close', text: 'ok' });
	});
});

describe('notify', () => {
	it('counts open staff questions and those not notified; the last notice', () => {
		const all = [
			q({ status: 'open', notifiedAt: '2025-03-01T10:00:00Z' }),
			q({ status: 'open' }),
			q({ status: 'open', source: 'client' }),
			q({ status: 'closed', notifiedAt: '2025-03-05T10:00:00Z' })
		];
		expect(notifyCounts(all)).toEqual({ open: 2, fresh: 1, last: '2025-03-05T10:00:00Z' });
		expect(readNotify({ sentTo: ['a', 'b'] })).toEqual({ sentTo: ['a', 'b'], failed: [] });
		expect(readNotify('x')).toEqual({ sentTo: [], failed: [] });
	});

	it.each([
		[en, 1, 0, '1 question is waiting on the client. One email'],
		[en, 3, 2, '3 questions are waiting on the client (2 new since the last notice). One email'],
		[itTexts, 1, 1, "1 domanda aspetta il cliente (1 nuova dall'ultimo avviso). Un'email sola"],
		[itTexts, 4, 2, "4 domande aspettano il cliente (2 nuove dall'ultimo avviso). Un'email sola"]
	])('notifyLead %#', (dict, open, fresh, start) => {
		expect(dict.questions.notifyLead(open, fresh).startsWith(start)).toBe(true);
	});

	it('the send shortcut names Ctrl off macOS', () => {
		expect(en.questions.sendShortcut(false)).toBe('Ctrl+↵ to send');
		expect(itTexts.questions.sendShortcut(false)).toBe('Ctrl+↵ per inviare');
		expect(en.questions.sendShortcut(true)).toBe('⌘↵ to send');
	});
});

describe('answer files', () => {
	const setup = () => {
		const removed: string[] = [];
		const files = new AnswerFiles({
			remove: async (f) => void removed.push(f.id),
			failed: vi.fn()
		});
		return { files, removed };
	};
	const file = (id: string) => ({ id, name: `${id}.png`, block: 'files' });

	it('a pending file goes at once; a sent one only after the new answer is sent', async () => {
		const { files, removed } = setup();
		files.start([{ id: 'sent', name: 'sent.pdf' }]);
		files.uploaded(file('new'));
		await files.remove('new');
		expect(removed).toEqual(['new']);
		await files.remove('sent');
		expect(removed).toEqual(['new']);
		await files.sent();
		expect(removed).toEqual(['new', 'sent']);
	});

	it('cancelling deletes pending uploads and keeps the sent answer’s files', async () => {
		const { files, removed } = setup();
		files.start([{ id: 'sent', name: 'sent.pdf' }]);
		files.uploaded(file('p1'));
		await files.remove('sent');
		await files.discard();
		expect(removed).toEqual(['p1']);
	});

	it('a failed send keeps the files pending for the next try; leaving deletes them', async () => {
		const { files, removed } = setup();
		files.start([]);
		files.uploaded(file('p1'));
		files.uploaded(file('p2'));
		expect([...files.pending]).toEqual(['p1', 'p2']);
		await files.discard();
		expect(removed).toEqual(['p1', 'p2']);
	});
});
