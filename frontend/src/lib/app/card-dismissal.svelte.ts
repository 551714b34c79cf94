// A home card the user can hide for good.
export class CardDismissal {
	hidden: boolean = $state(false);

	constructor(
		private readonly key: string,
		private readonly storage: () => Pick<Storage, 'getItem' | 'setItem'> | undefined = () =>
			globalThis.localStorage
	) {
		try {
			this.hidden = storage()?.getItem(key) === 'hidden';
		} catch {
			this.hidden = false;
		}
	}

	hide(): void {
		this.hidden = true;
		try {
			this.storage()?.setItem(this.key, 'hidden');
		} catch {
			// Not remembered: the card shows again at the next start.
		}
	}
}

export const PHONE_CARD_KEY = 'quilo:phone-apps-card:v2';
export const CLAUDE_CARD_KEY = 'quilo:claude-connect-card:v1';
