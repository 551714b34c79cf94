// Connecting the product to the user's Claude account: the home card's
// dismissal (shared with the account menu's dialog) and the two actions.
import { toast } from 'svelte-sonner';
import { claudeConnectorsPage, connectorUrl } from '$lib/api/settings';
import { texts } from '$lib/texts';
import { CardDismissal, CLAUDE_CARD_KEY, PHONE_CARD_KEY } from './card-dismissal.svelte';
import { openLink } from './links';

export const claudeCard = new CardDismissal(CLAUDE_CARD_KEY);
export const phoneCard = new CardDismissal(PHONE_CARD_KEY);

async function copyAddress(message: string): Promise<void> {
	try {
		await navigator.clipboard.writeText(connectorUrl());
		toast.success(message);
	} catch {
		// The clipboard refused: the address stays visible in the dialog.
	}
}

export const copyConnector = () => copyAddress(texts.t.claudeConnect.copied);

export async function connectClaude(): Promise<void> {
	claudeCard.hide();
	await copyAddress(texts.t.claudeConnect.opened);
	openLink(claudeConnectorsPage());
}
