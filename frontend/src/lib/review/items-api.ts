// The block item calls the review screens make, bound to one block: the
// shared customer client in the app, a stand-in in tests and the preview.
export interface ReviewItemsApi {
	/** The block's answer (block, items, role…). */
	get(block: string): Promise<unknown>;
	create(data: Record<string, unknown>): Promise<string>;
	update(id: string, patch: unknown): Promise<unknown>;
	attach(id: string, name: string, bytes: Uint8Array, type: string): Promise<void>;
	attachmentBytes(id: string, name: string): Promise<Uint8Array>;
}

export interface CustomerItemCalls {
	get(co: string, inst: string, b: string): Promise<unknown>;
	create(co: string, inst: string, b: string, data: unknown): Promise<unknown>;
	update(co: string, inst: string, b: string, it: string, patch: unknown): Promise<unknown>;
	attach(
		co: string,
		inst: string,
		b: string,
		it: string,
		name: string,
		data: Uint8Array,
		type?: string
	): Promise<void>;
	attachmentBytes(
		co: string,
		inst: string,
		b: string,
		it: string,
		name: string
	): Promise<Uint8Array>;
}

/** The id of a created item from the server's answer ({item: {id}}). */
export function createdId(answer: unknown): string {
	const item = (answer as { item?: { id?: unknown } } | null)?.item;
	const id = item?.id;
	if (typeof id === 'string' || typeof id === 'number') return String(id);
	throw new Error('the server did not answer the new item');
}

export function itemsApi(
	calls: CustomerItemCalls,
	companyId: string,
	instance: string,
	block: string
): ReviewItemsApi {
	return {
		get: (key) => calls.get(companyId, instance, key),
		create: async (data) => createdId(await calls.create(companyId, instance, block, data)),
		update: (id, patch) => calls.update(companyId, instance, block, id, patch),
		attach: (id, name, bytes, type) =>
			calls.attach(companyId, instance, block, id, name, bytes, type),
		attachmentBytes: (id, name) => calls.attachmentBytes(companyId, instance, block, id, name)
	};
}
