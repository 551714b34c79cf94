import { describe, expect, it } from 'vitest';
import { addFiles, MAX_FILE_BYTES } from './attachments';
import { FrameBatches } from './batches.svelte';

const f = (name: string, size = 10) => ({ name, size });
const many = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => f(`${prefix}${i}`));

describe('attachments', () => {
	it.each([
		['twelve at once keep the first ten', [], many(12, 'a'), 10, 0],
		['four more on eight keep ten', many(8, 'a'), many(4, 'b'), 10, 0],
		[
			'one too large is refused, the rest kept',
			[],
			[f('big', MAX_FILE_BYTES + 1), f('ok', MAX_FILE_BYTES)],
			1,
			1
		],
		['nothing new', many(3, 'a'), [], 3, 0]
	])('%s', (_, chosen, incoming, kept, refused) => {
		const result = addFiles(chosen, incoming);
		expect(result.files).toHaveLength(kept);
		expect(result.refused).toHaveLength(refused);
	});

	it('keeps the order: what was chosen first stays first', () => {
		const result = addFiles(many(8, 'a'), many(4, 'b'));
		expect(result.files.map((x) => x.name)).toEqual(
			[...many(8, 'a'), f('b0'), f('b1')].map((x) => x.name)
		);
	});
});

describe('frame batches', () => {
	it('shows the first batch at once and one more per frame until the list is covered', () => {
		const frames: Array<() => void> = [];
		const batches = new FrameBatches(
			100,
			(run) => frames.push(run),
			() => undefined
		);
		batches.show(250);
		expect(batches.limit).toBe(100);
		frames.shift()!();
		expect(batches.limit).toBe(200);
		frames.shift()!();
		expect(batches.limit).toBe(250);
		expect(frames).toHaveLength(0);
		batches.show(260);
		expect(batches.limit).toBe(250);
		frames.shift()!();
		expect(batches.limit).toBe(260);
		batches.reset();
		batches.show(40);
		expect(batches.limit).toBe(40);
		expect(frames).toHaveLength(0);
	});
});
