import { describe, expect, it, vi } from 'vitest';
import type { BlocksEnv } from './env';
import { isSendKey, pastedFiles, questionKit } from './question-kit';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const sized = (name: string, size: number) => {
	const file = new File(['x'], name);
	Object.defineProperty(file, 'size', { value: size });
	return file;
};

describe('question files', () => {
	it('files over 52,428,800 bytes are refused before any upload', async () => {
		const uploadAnswerFile = vi.fn(async (_c, _i, _b, _it, f: { name: string }) => ({
			id: `id-${f.name}`,
			name: f.name,
			block: 'files'
		}));
		const env = { api: { uploadAnswerFile } } as unknown as BlocksEnv;
		const kit = questionKit({ env, at: () => ['42', 'i', 'questions'] as const });
		const { toast } = await import('svelte-sonner');
		const ok = kit.withinLimit([sized('a.pdf', 52_428_800), sized('b.pdf', 52_428_801)]);
		expect(ok.map((f) => f.name)).toEqual(['a.pdf']);
		expect(toast.error).toHaveBeenCalledTimes(1);
		expect(uploadAnswerFile).not.toHaveBeenCalled();
		expect(await kit.upload('q1', ok[0]!)).toEqual({
			id: 'id-a.pdf',
			name: 'a.pdf',
			block: 'files'
		});
	});

	it('a paste gives its files only; text is left to the field', () => {
		const items = [
			{ kind: 'string', getAsFile: () => null },
			{ kind: 'file', getAsFile: () => new File(['p'], 'shot.png', { type: 'image/png' }) }
		];
		const event = { clipboardData: { items } } as unknown as ClipboardEvent;
		expect(pastedFiles(event).map((f) => f.name)).toEqual(['shot.png']);
		expect(pastedFiles({ clipboardData: null } as unknown as ClipboardEvent)).toEqual([]);
	});

	it.each([
		[{ key: 'Enter', ctrlKey: true, metaKey: false }, true],
		[{ key: 'Enter', ctrlKey: false, metaKey: true }, true],
		[{ key: 'Enter', ctrlKey: false, metaKey: false }, false],
		[{ key: 'a', ctrlKey: true, metaKey: false }, false]
	])('send key %j', (event, want) => {
		expect(isSendKey(event as KeyboardEvent)).toBe(want);
	});
});
